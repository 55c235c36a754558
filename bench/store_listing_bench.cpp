// A managed folder's listing through the directory space, for measuring beside find.
// Usage: store_listing_bench generate <folder> <documents>
//        store_listing_bench list <folder> <rounds>
// generate fills the folder with documents named as scans are ("scan-000123.tif"), a few bytes each,
// plus the control files a managed folder holds. list prints the best wall-clock seconds of one
// mfFindFile("*.*") over the folder and the number of documents it listed.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int generate(const std::string& folder, int documents)
{
    for (int i = 0; i < documents; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/scan-%06d.%s", i, i % 10 == 0 ? "pdf" : "tif");
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, name, 8) != 8) {
            std::perror(name);
            return 1;
        }
        ::close(fd);
    }
    for (const char* control : {"/.qrvk.qrvkinfo.00AE722F_3939_47ED_AD8C_0BA7F7F8A42B",
                                "/fold.8A7DC4DE-DBFA-4ef3-B6F6-FC8CE181CDE5", "/upload.tmp"}) {
        const int fd = ::open((folder + control).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ::close(fd);
    }
    return 0;
}

int list(const std::string& folder, int rounds)
{
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.c_str());
    MCArrayTCHARPATH listing(std::make_unique<MCBigMemory>(0), 100, 100);
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        space->mfFindFile("*.*", listing, 0, nullptr, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    std::printf("%.4f %d\n", best, listing.mfGetEntry());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "generate") {
        return generate(argv[2], std::atoi(argv[3]));
    }
    if (argc == 4 && std::string(argv[1]) == "list") {
        return list(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: %s generate <folder> <documents> | list <folder> <rounds>\n", argv[0]);
    return 2;
}
