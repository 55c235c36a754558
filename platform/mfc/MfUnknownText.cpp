/*
 * Turns bytes of unknown encoding into UTF-8 by trying a strict UTF-8 check first and a CP932
 * conversion through iconv second; plain ASCII and empty input pass the first check unchanged.
 */
#include "platform/mfc/MfUnknownText.h"

#include <QStringDecoder>

#include <iconv.h>

#include <string>

namespace {

bool isValidUtf8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy result; storing it in a QString runs the decoding, and only then does
    // hasError have an answer.
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

std::optional<std::string> fromShiftJis(std::string_view bytes)
{
    const iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // A Shift_JIS character of one or two bytes is at most three bytes of UTF-8.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* to = out.data();
    size_t outLeft = out.size();
    const size_t result = ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    // A character cut off at the end fails the whole conversion.
    if (result == static_cast<size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::optional<CString> MfDecodeUnknownText(std::string_view bytes)
{
    if (isValidUtf8(bytes)) {
        return CString(bytes);
    }
    if (auto converted = fromShiftJis(bytes)) {
        return CString(std::move(*converted));
    }
    return std::nullopt;
}
