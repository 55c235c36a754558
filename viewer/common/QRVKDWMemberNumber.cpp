#include "viewer/common/QRVKDWMemberNumber.h"

#include <QByteArray>

#include <climits>

namespace {

// atol without its undefined overflow: the value saturates at the 32-bit limits.
int64_t readNumber(const QByteArray& text)
{
    int i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) {
            value = int64_t(INT32_MAX) + 1;
            break;
        }
    }
    return negative ? -value : value;
}

} // namespace

int32_t MfMemberNumberFromArguments(const QStringList& arguments, int32_t count)
{
    if (count < 1) {
        return 0;
    }
    // A lone argument is the document: a path is never read as the member number.
    const int64_t asked = arguments.size() >= 2 ? readNumber(arguments.last().toUtf8()) : 0;
    if (asked < 1) {
        return 1;
    }
    return asked >= count ? count : int32_t(asked);
}
