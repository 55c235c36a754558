#include "ftpserver/app/QRVKFtpServerSettings.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <charconv>

namespace {

// A port text that differs from the default's and is a port number, else the default.
int readPort(QRVKEVIF& settings, const char* key, int defaultPort, const CString& folder)
{
    const CString defaultText = CString::Formatted("%d", defaultPort);
    CString value;
    settings.mfRead(key, defaultText, value, folder);
    value.Trim();
    if (value.IsEmpty() || value.CompareNoCase(defaultText) == 0) {
        return defaultPort;
    }
    int port = -1;
    const auto [end, error] = std::from_chars(value.GetString(), value.GetString() + value.GetLength(), port);
    // "21x" or "70000" would otherwise listen on a port nobody asked for.
    if (error != std::errc() || end != value.GetString() + value.GetLength() || port < 0 || port > 65535) {
        return defaultPort;
    }
    return port;
}

} // namespace

QRVKFtpSettings MfReadFtpServerSettings()
{
    QRVKFtpSettings result;
    const CString folder = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
    QRVKEVIF settings;
    result.m_controlPort = readPort(settings, QRVKEVKey::FtpControlPort, MfFtpServicePort(), folder);
    result.m_transPort = readPort(settings, QRVKEVKey::FtpTransPort, 0, folder);
    settings.mfRead(QRVKEVKey::FtpUser, "", result.m_user, folder);
    settings.mfRead(QRVKEVKey::FtpPass, "", result.m_pass, folder);
    settings.mfRead(QRVKEVKey::FtpRootFolder,
                    QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTFTP), result.m_rootFolder,
                    folder);

    MCObCollection lines;
    settings.mfGetSectionStrings(QRVKEVKey::FtpUserList, QRVKEVIF::QRVK_LOCATION_APP, lines);
    for (int32_t i = 0; i < lines.mfGetEntry(); ++i) {
        if (const auto* line = dynamic_cast<const MCStringObject*>(lines[i])) {
            result.m_userLines.push_back(line->m_str);
        }
    }
    return result;
}
