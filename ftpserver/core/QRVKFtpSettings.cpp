#include "ftpserver/core/QRVKFtpSettings.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <charconv>

#include <netdb.h>
#include <netinet/in.h>

int MfFtpServicePort()
{
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (::getservbyname_r("ftp", "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        // Without a services database (a minimal system) 0 would listen on any free port, where no
        // scanner looks.
        return kFtpWellKnownPort;
    }
    return ntohs(static_cast<uint16_t>(found->s_port));
}

namespace {

// A port setting: the default when the value is the default's text or empty, else the decimal
// number; a value that is no port at all keeps the default rather than taking a random port.
int portSetting(QRVKEVIF& settings, const char* key, int fallback, const CString& folder)
{
    const CString def = CString::Formatted("%d", fallback);
    CString value;
    settings.mfRead(key, def, value, folder);
    value.Trim();
    if (value.IsEmpty() || value.CompareNoCase(def) == 0) {
        return fallback;
    }
    int port = -1;
    const std::string_view text = value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        return fallback;
    }
    return port;
}

} // namespace

QRVKFtpSettings MfReadFtpSettings()
{
    QRVKFtpSettings result;
    const CString app = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
    QRVKEVIF settings;
    result.m_controlPort = portSetting(settings, QRVKEVKey::FtpControlPort, MfFtpServicePort(), app);
    result.m_transPort = portSetting(settings, QRVKEVKey::FtpTransPort, 0, app);
    settings.mfRead(QRVKEVKey::FtpUser, "", result.m_user, app);
    result.m_user.Trim();
    settings.mfRead(QRVKEVKey::FtpPass, "", result.m_pass, app);
    result.m_pass.Trim();
    MCObCollection lines;
    settings.mfGetSectionStrings(QRVKEVKey::FtpUserList, QRVKEVIF::QRVK_LOCATION_APP, lines);
    for (int i = 0; i < lines.mfGetEntry(); ++i) {
        if (const auto* line = dynamic_cast<const MCStringObject*>(lines[i])) {
            result.m_userLines.push_back(line->m_str);
        }
    }
    const CString defaultRoot = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTFTP);
    settings.mfRead(QRVKEVKey::FtpRootFolder, defaultRoot, result.m_rootFolder, app);
    result.m_rootFolder.Trim();
    return result;
}
