/*
 * Wraps one open SANE device: its options are read and set by name, and the scanning calls are
 * passed on to the library. An option is looked up afresh on each access, then its words are
 * converted to or from text and doubles. Open and the setters answer with scan codes, where 1 is
 * success, while Start, Parameters and Read return the library's own status. Without an open
 * device the calls fail or do nothing, and the library is not entered.
 */
#include "platform/scan/ScanDevice.h"

#include "platform/scan/SaneApi.h"
#include "platform/scan/ScanCodes.h"
#include "platform/scan/ScanLog.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool isActive(const SANE_Option_Descriptor* d)
{
    // An inactive option is still listed but has no meaning under the current settings.
    return d && SANE_OPTION_IS_ACTIVE(d->cap);
}

bool isNumeric(const SANE_Option_Descriptor* d)
{
    return d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED;
}

// Fixed-point words carry 16 fraction bits: 98304 stands for 1.5.
double toNumber(const SANE_Option_Descriptor* d, SANE_Word word)
{
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// Integer options get the nearest whole number, so 299.6 becomes 300.
SANE_Word toWord(const SANE_Option_Descriptor* d, double value)
{
    return d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
}

// Whole values are written without a fraction or exponent, 300.0 as "300"; others get the shortest
// text that reads back as the same double. to_chars ignores the locale, so the decimal sign is a
// point, as from_chars in SetValue expects.
std::string numberText(double value)
{
    char buffer[64];
    const double rounded = std::round(value);
    const auto r = std::fabs(value - rounded) < 1e-9
                       ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rounded))
                       : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

} // namespace

int32_t MfScanCodeOfStatus(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_GOOD:
        return 1;
    case SANE_STATUS_CANCELLED:
        return ERROR_SCAN_CANCELLED;
    case SANE_STATUS_DEVICE_BUSY:
        return ERROR_SCAN_BUSY;
    case SANE_STATUS_JAMMED:
        return ERROR_SCAN_JAMMED;
    case SANE_STATUS_NO_DOCS:
        return ERROR_SCAN_NO_DOCS;
    case SANE_STATUS_COVER_OPEN:
        return ERROR_SCAN_COVER_OPEN;
    case SANE_STATUS_NO_MEM:
        return -1;
    case SANE_STATUS_ACCESS_DENIED:
        return ERROR_SCAN_DENIED;
    case SANE_STATUS_UNSUPPORTED:
        return ERROR_SCAN_UNSUPPORTED;
    case SANE_STATUS_INVAL:
        return ERROR_SCAN_INVALID;
    // An end of data counts as a failure here, so code for which it just ends a frame has to test
    // the status before converting it. Unknown statuses end up here too.
    case SANE_STATUS_EOF:
    case SANE_STATUS_IO_ERROR:
    default:
        return ERROR_SCAN_IO;
    }
}

ScanDevice::~ScanDevice()
{
    Close();
}

int32_t ScanDevice::Open(const std::string& name)
{
    // The previous device is closed first, so after a failed Open none is open and the name is
    // empty.
    Close();
    m_api = SaneApi::Get();
    if (m_api == nullptr) {
        return ERROR_SCAN_NO_MANAGER;
    }
    SANE_Handle handle = nullptr;
    const SANE_Status status = m_api->open(name.c_str(), &handle);
    if (status != SANE_STATUS_GOOD || handle == nullptr) {
        qCDebug(lcScan) << "cannot open" << name.c_str() << "status" << status;
        // The library answers INVAL for a name it does not know, and for "" when it knows none.
        return status == SANE_STATUS_INVAL || handle == nullptr ? ERROR_SCAN_NO_SOURCE
                                                                : MfScanCodeOfStatus(status);
    }
    m_handle = handle;
    m_name = name;
    return 1;
}

void ScanDevice::Close()
{
    if (m_handle) {
        // The cancel ends a scan that may still be running before the handle goes away. Clearing
        // the handle makes a second Close harmless, as when the destructor follows an explicit
        // one.
        m_api->cancel(m_handle);
        m_api->close(m_handle);
        m_handle = nullptr;
    }
    m_name.clear();
}

// Returns the option's number, or 0 when there is no such option; 0 is free for that because
// option 0 is the count. The descriptor belongs to the library and is not to be freed.
SANE_Int ScanDevice::FindOption(const char* name, const SANE_Option_Descriptor** descriptor) const
{
    *descriptor = nullptr;
    if (m_handle == nullptr || name == nullptr) {
        return 0;
    }
    // Option 0 holds the number of options; the list may change after any option is set.
    SANE_Int count = 0;
    if (m_api->control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
        return 0;
    }
    // The count includes option 0, so 40 means numbers 1 to 39. Options may lack a name, hence the
    // null test.
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = m_api->get_option_descriptor(m_handle, i);
        if (d && d->name && std::strcmp(d->name, name) == 0) {
            *descriptor = d;
            return i;
        }
    }
    return 0;
}

// A missing or inactive option gives the default Choices. An active one that cannot be set still
// lists its choices, with settable false.
ScanDevice::Choices ScanDevice::OptionChoices(const char* name) const
{
    Choices out;
    const SANE_Option_Descriptor* d = nullptr;
    if (FindOption(name, &d) == 0 || !isActive(d)) {
        return out;
    }
    out.settable = SANE_OPTION_IS_SETTABLE(d->cap);
    switch (d->constraint_type) {
    case SANE_CONSTRAINT_STRING_LIST:
        // The list ends with a null pointer.
        for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s) {
            out.texts.emplace_back(*s);
        }
        break;
    case SANE_CONSTRAINT_WORD_LIST:
        // The first word is the number of words after it.
        if (d->constraint.word_list && isNumeric(d)) {
            const SANE_Word count = d->constraint.word_list[0];
            // The words 3, 75, 150, 300 give the numbers 75, 150 and 300.
            for (SANE_Word i = 1; i <= count; ++i) {
                out.numbers.push_back(toNumber(d, d->constraint.word_list[i]));
            }
        }
        break;
    case SANE_CONSTRAINT_RANGE:
        if (d->constraint.range && isNumeric(d)) {
            out.range = true;
            out.minimum = toNumber(d, d->constraint.range->min);
            out.maximum = toNumber(d, d->constraint.range->max);
            // A step of 0 means that any value within the range is allowed.
            out.step = toNumber(d, d->constraint.range->quant);
        }
        break;
    default:
        break;
    }
    return out;
}

// Gives the current value as text that SetValue accepts again: strings as they are, booleans as
// "1" or "0", numbers through numberText. Buttons and groups hold no value and give nullopt.
std::optional<std::string> ScanDevice::Value(const char* name) const
{
    const SANE_Option_Descriptor* d = nullptr;
    const SANE_Int option = FindOption(name, &d);
    if (option == 0 || !isActive(d) || d->size <= 0 || d->type == SANE_TYPE_BUTTON ||
        d->type == SANE_TYPE_GROUP) {
        return std::nullopt;
    }
    // Arrays give their first element; the buffer is as large as the option says it needs.
    std::vector<SANE_Word> buffer((static_cast<size_t>(d->size) + sizeof(SANE_Word)) / sizeof(SANE_Word) + 1,
                                  0);
    if (m_api->control_option(m_handle, option, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    switch (d->type) {
    case SANE_TYPE_STRING: {
        const char* text = reinterpret_cast<const char*>(buffer.data());
        // The length is bounded by the option's size, so a string that fills it without a
        // terminator still ends there.
        return std::string(text, strnlen(text, static_cast<size_t>(d->size)));
    }
    case SANE_TYPE_BOOL:
        return std::string(buffer[0] ? "1" : "0");
    default:
        return numberText(toNumber(d, buffer[0]));
    }
}

std::optional<double> ScanDevice::Number(const char* name) const
{
    const std::optional<std::string> text = Value(name);
    if (!text) {
        return std::nullopt;
    }
    double value = 0;
    const auto r = std::from_chars(text->data(), text->data() + text->size(), value);
    // Only the start of the text must be a number: "300dpi" gives 300, whereas SetValue refuses
    // it.
    return r.ec == std::errc() ? std::optional<double>(value) : std::nullopt;
}

// Checks and converts the text completely before the library is called, so text of the wrong form
// leaves the option as it was.
int32_t ScanDevice::SetValue(const char* name, const std::string& text)
{
    const SANE_Option_Descriptor* d = nullptr;
    const SANE_Int option = FindOption(name, &d);
    if (option == 0 || !isActive(d) || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0) {
        return ERROR_SCAN_INVALID;
    }
    // Words give the alignment numeric options need, and the count is rounded up with room to
    // spare: a size of 10 gives (10 + 4) / 4 + 1 = 4 words, 16 bytes.
    std::vector<SANE_Word> buffer((static_cast<size_t>(d->size) + sizeof(SANE_Word)) / sizeof(SANE_Word) + 1,
                                  0);
    if (d->type == SANE_TYPE_STRING) {
        // The value must fit the option's size with its terminator.
        if (text.size() + 1 > static_cast<size_t>(d->size)) {
            return ERROR_SCAN_INVALID;
        }
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    } else if (d->type == SANE_TYPE_BOOL) {
        // Other texts, "on" or "TRUE" among them, mean false and are not refused.
        buffer[0] = text == "1" || text == "yes" || text == "true" ? SANE_TRUE : SANE_FALSE;
    } else if (isNumeric(d)) {
        double value = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be used up, so a trailing space or unit is refused.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
            return ERROR_SCAN_INVALID;
        }
        buffer[0] = toWord(d, value);
    } else {
        return ERROR_SCAN_INVALID;
    }
    SANE_Int info = 0;
    const SANE_Status status =
        m_api->control_option(m_handle, option, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    // The library may adjust a value and still report success; Value tells what is in force
    // afterwards.
    return MfScanCodeOfStatus(status);
}

int32_t ScanDevice::SetNumber(const char* name, double value)
{
    return SetValue(name, numberText(value));
}

SANE_Status ScanDevice::Start()
{
    return m_handle ? m_api->start(m_handle) : SANE_STATUS_INVAL;
}

SANE_Status ScanDevice::Parameters(SANE_Parameters& out) const
{
    return m_handle ? m_api->get_parameters(m_handle, &out) : SANE_STATUS_INVAL;
}

// length must not be null: it is set to 0 first, so it is defined even without a device. A good
// status can come with fewer bytes than maxLength.
SANE_Status ScanDevice::Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length)
{
    *length = 0;
    return m_handle ? m_api->read(m_handle, data, maxLength, length) : SANE_STATUS_INVAL;
}

// Leaves the device open, unlike Close, so its options stay reachable and Start can be called
// again.
void ScanDevice::Cancel()
{
    if (m_handle) {
        m_api->cancel(m_handle);
    }
}
