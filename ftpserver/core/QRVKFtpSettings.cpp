#include "ftpserver/core/QRVKFtpSettings.h"

#include <netdb.h>
#include <netinet/in.h>

int MfFtpServicePort()
{
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (::getservbyname_r("ftp", "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        return 0;
    }
    return ntohs(static_cast<uint16_t>(found->s_port));
}
