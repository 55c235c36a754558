/*
 * Builds number fields that carry their own bounds, and turns text into an int in two ways. The
 * bounds are kept as dynamic properties of the line edit, so a field must come from MfCreate
 * before MfRead can check it. MfRead refuses bad input and tells the user, while MfNumber takes
 * stored text and settles on some int without a message.
 */
#include "settings/dialogs/QRVKEVRangeEdit.h"

#include "platform/mfc/CString.h"
#include "settings/dialogs/QRVKEVDlgModule.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <charconv>
#include <climits>
#include <string_view>

namespace {

const char* const kLowProperty = "qrvkRangeLow";
const char* const kHighProperty = "qrvkRangeHigh";

} // namespace

QLineEdit* QRVKEVRangeEdit::MfCreate(QWidget* parent, int id, int low, int high)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    const int digits = static_cast<int>(QString::number(high).size());
    edit->setMaxLength(digits);
    // Limits only the kind and count of characters: with high 240 three digits fit, so 999 can be
    // typed and is refused later, by MfRead.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
    edit->setProperty(kLowProperty, low);
    edit->setProperty(kHighProperty, high);
    return edit;
}

bool QRVKEVRangeEdit::MfRead(QLineEdit* edit, int& value)
{
    const int low = edit->property(kLowProperty).toInt();
    const int high = edit->property(kHighProperty).toInt();
    bool number = false;
    // An empty field leaves number false and is refused like a value out of bounds.
    const qlonglong typed = edit->text().trimmed().toLongLong(&number);
    if (number && typed >= low && typed <= high) {
        value = static_cast<int>(typed);
        return true;
    }
    CString text = MfQRVKEVLoadString(QRVKEV_IDS_INTRANGE);
    if (text.Find("%d") >= 0) {
        text.Format(text.str(), low, high);
    }
    MfQRVKEVShowText(text);
    edit->setFocus();
    edit->selectAll();
    return false;
}

void QRVKEVRangeEdit::MfShow(QLineEdit* edit, int value)
{
    edit->setText(QString::number(value));
}

int QRVKEVRangeEdit::MfNumber(const char* text)
{
    std::string_view rest(text ? text : "");
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Parsing stops at the first character that is no digit, so "12 MB" gives 12. On overflow
    // value is not set, so the sign picks the limit.
    if (error == std::errc::result_out_of_range) {
        return rest.front() == '-' ? INT_MIN : INT_MAX;
    }
    if (error != std::errc()) {
        return 0;
    }
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
