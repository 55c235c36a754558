// Sets the FTP server's user until the setup pages exist: "QRVKFtpSetUser <name>" reads the password
// from the first line of standard input and stores the name and a salted hash of the password
// (scrambled by the settings store) in the system settings file of the program folder. The password
// itself is neither stored nor shown.
#include "ftpserver/core/MfFtpPassword.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

std::string readPassword()
{
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs("Password: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !*argv[1]) {
        std::fputs("usage: QRVKFtpSetUser <user name>   (the password is read from standard input)\n",
                   stderr);
        return 2;
    }
    const std::string password = readPassword();
    if (password.empty()) {
        std::fputs("QRVKFtpSetUser: an empty password never logs in; nothing was changed\n", stderr);
        return 1;
    }
    try {
        const CString folder = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
        QRVKEVIF settings;
        if (!settings.mfSet(QRVKEVKey::FtpUser, folder) || !settings.mfWrite(QRVKEVKey::FtpUser, argv[1]) ||
            !MfFtpStorePassword(settings, CString(password))) {
            std::fprintf(stderr, "QRVKFtpSetUser: cannot write the settings file in %s\n",
                         folder.GetString());
            return 1;
        }
    } catch (...) {
        std::fputs("QRVKFtpSetUser: the password hash cannot be made on this system\n", stderr);
        return 1;
    }
    std::fprintf(stderr, "FTP user \"%s\" set\n", argv[1]);
    return 0;
}
