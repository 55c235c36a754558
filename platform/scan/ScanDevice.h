// One opened scanner and its options, addressed by their SANE names ("mode", "resolution",
// "source", "depth", ...). Values cross as texts or numbers; the kinds of the options (fixed point,
// integer, boolean, string) and their constraints stay inside.
//
// A device belongs to one thread at a time, Cancel included: a backend may end a pass inside
// sane_read as well as in sane_cancel, and the two at once can wait for ever (ScanJob passes a
// cancel to its reading thread instead).
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SaneApi;

class ScanDevice
{
public:
    // What a device allows for one option: a list of texts, a list of numbers, or a range.
    struct Choices
    {
        // The option is there, active and settable by the program.
        bool settable = false;
        std::vector<std::string> texts;
        std::vector<double> numbers;
        bool range = false;
        double minimum = 0;
        double maximum = 0;
        double step = 0;
    };

    ScanDevice() = default;
    ~ScanDevice();
    ScanDevice(const ScanDevice&) = delete;
    ScanDevice& operator=(const ScanDevice&) = delete;

    // Opens the named device ("" the library's default one); a toolkit result: 1, or
    // ERROR_SCAN_NO_MANAGER without a library, ERROR_SCAN_NO_SOURCE when there is no such device.
    int32_t Open(const std::string& name);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    const std::string& Name() const { return m_name; }

    Choices OptionChoices(const char* name) const;
    // The value of an active option as text (numbers without needless decimals, booleans "1" or "0"),
    // nothing when the device has no such active option.
    std::optional<std::string> Value(const char* name) const;
    std::optional<double> Number(const char* name) const;
    // Sets an option from text or a number (converted to the option's kind); a toolkit result.
    int32_t SetValue(const char* name, const std::string& text);
    int32_t SetNumber(const char* name, double value);

    SANE_Status Start();
    SANE_Status Parameters(SANE_Parameters& out) const;
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
    // Ends the scan in progress, or the series of pages after the last one.
    void Cancel();

private:
    // The option's number and its descriptor, or 0 when the device has no option of that name.
    SANE_Int FindOption(const char* name, const SANE_Option_Descriptor** descriptor) const;

    const SaneApi* m_api = nullptr;
    SANE_Handle m_handle = nullptr;
    std::string m_name;
};
