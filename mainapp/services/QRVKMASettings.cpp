/*
 * Reads and writes two stores: env settings through a QRVKEVIF object made for each call, and the
 * profile through the private-profile functions. The profile holds numbers and bytes as text. Both
 * are checked as a whole when read, so a damaged value gives the default or an empty array, not a
 * partial result.
 */
#include "mainapp/services/QRVKMASettings.h"

#include "COMDLL/MfPath.h"
#include "platform/win/PrivateProfile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <charconv>
#include <string>

namespace {

// Base64 of a dock layout of a few bars stays far below this; a longer value is no layout of ours.
constexpr uint32_t kBinaryReadSize = 64 * 1024;

CString envFolder()
{
    return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
}

} // namespace

CString MfReadEnvSetting(const char* keyPath, const char* def)
{
    CString value;
    QRVKEVIF().mfRead(keyPath, def, value, envFolder());
    return value;
}

BOOL MfWriteEnvSetting(const char* keyPath, const CString& value)
{
    QRVKEVIF settings;
    // The key must be set before the write; when mfSet fails, nothing is written and the result is
    // FALSE.
    return settings.mfSet(keyPath, envFolder()) && settings.mfWrite(keyPath, value);
}

CString MfGetProfilePath()
{
    return MfPathAdd(QRVKEVIF::MfGetAppPath(), CString(QRVKEVKey::KindMainProfile) + ".ini");
}

int MfGetProfileInt(const char* section, const char* key, int def)
{
    const CString text = GetPrivateProfileString(section, key, "", QRVKEVIF::kReadSize, MfGetProfilePath());
    const std::string& digits = text.str();
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The entire text must be a number that fits an int: "12" gives 12, while "12px", "+5" and
    // "99999999999" give def.
    return error == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? value : def;
}

BOOL MfWriteProfileInt(const char* section, const char* key, int value)
{
    return WritePrivateProfileString(section, key, std::to_string(value), MfGetProfilePath());
}

QByteArray MfGetProfileBinary(const char* section, const char* key)
{
    const CString text = GetPrivateProfileString(section, key, "", kBinaryReadSize, MfGetProfilePath());
    // With this option one bad character rejects the whole value; the default decoding would skip
    // it and return altered bytes.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text.str()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

BOOL MfWriteProfileBinary(const char* section, const char* key, const QByteArray& bytes)
{
    return WritePrivateProfileString(section, key, bytes.toBase64().toStdString(), MfGetProfilePath());
}
