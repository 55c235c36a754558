// The intake of received files into a managed folder, for measuring beside mv.
// Usage: intake_bench generate <folder> <files>
//        intake_bench intake <tree> <files>
// generate writes files as a scanner's uploads are named ("scan-000123.tif", 8 KiB each). intake
// points a program tree's settings at <tree>/intake and <tree>/managed (both must exist, the files
// already in the intake folder), runs scans of the intake thread until every file has moved, and
// prints the wall-clock seconds and the number of files moved.
#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"
#include "platform/win/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

int generate(const std::string& folder, int files)
{
    const std::string page(8192, 'p');
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/scan-%06d.tif", i);
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
            std::perror(name);
            return 1;
        }
        ::close(fd);
    }
    return 0;
}

int intake(const std::string& tree, int files)
{
    QDir().mkpath(QString::fromStdString(tree + "/bin"));
    QDir().mkpath(QString::fromStdString(tree + "/Env"));
    std::ofstream(tree + "/Env/env.ini") << "[Enviroment of Lumi Vane Tressory]\n"
                                         << "DataFolderSerchTime=1\n"
                                         << "DataFolderName=" << tree << "/intake\n"
                                         << "DefaultManageFolderName=" << tree << "/managed\n";
    std::ofstream(tree + "/bin/system.ini") << "[AutoIntakeRule]\n*\n";
    MfSetProgramFolder(CString(tree + "/bin/"));

    QRVKMADataAriseMonitorThread thread(nullptr, 0);
    const auto start = std::chrono::steady_clock::now();
    int moved = 0;
    for (int round = 0; round < 10 && moved < files; ++round) {
        thread.mfScanDataFolder();
        moved =
            static_cast<int>(QDir(QString::fromStdString(tree + "/managed")).entryList(QDir::Files).size());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.4f %d\n", took.count(), moved);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "generate") {
        return generate(argv[2], std::atoi(argv[3]));
    }
    if (argc == 4 && std::string(argv[1]) == "intake") {
        return intake(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: %s generate <folder> <files> | intake <tree> <files>\n", argv[0]);
    return 2;
}
