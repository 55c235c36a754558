// The FTP protocol core alone, for measuring: serves one root folder to one user until SIGTERM or
// SIGINT. Usage: ftps_bench_server <port> <root folder> <user> (password from FTPS_BENCH_PASS;
// FTPS_BENCH_NOSYNC=1 leaves uploads to the page cache, as vsftpd does).
#include "ftpserver/core/MfFtpPassword.h"
#include "ftpserver/core/QRVKFtpService.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* pass = std::getenv("FTPS_BENCH_PASS");
    if (argc != 4 || !pass) {
        std::fprintf(stderr, "usage: FTPS_BENCH_PASS=... %s <port> <root folder> <user>\n", argv[0]);
        return 2;
    }
    QRVKFtpSettings settings;
    settings.m_controlPort = std::atoi(argv[1]);
    settings.m_rootFolder = argv[2];
    settings.m_user = argv[3];
    settings.m_pass = MfFtpHashPassword(pass);
    // FTPS_BENCH_NOSYNC=1 shows what the protocol core costs without the disk's part.
    settings.m_syncUploads = !std::getenv("FTPS_BENCH_NOSYNC");
    QRVKFtpService service([settings] { return settings; });
    if (!service.mfStart()) {
        std::fprintf(stderr, "cannot listen on port %s\n", argv[1]);
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (g_stop) {
            app.quit();
        }
    });
    poll.start(50);
    std::printf("listening %d\n", service.mfGetControlPort());
    std::fflush(stdout);
    app.exec();
    service.mfStop();
    return 0;
}
