#include "addons/ocr/QRVKIOCREngine.h"

#include "addons/ocr/QRVKIOCRDib.h"

#include <omp.h>
#include <sched.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A language name stays a file name inside the data folder: letters, digits, "_" and "-" only.
bool plainLanguageNames(const std::string& languages)
{
    if (languages.empty() || languages.front() == '+' || languages.back() == '+' ||
        languages.find("++") != std::string::npos) {
        return false;
    }
    for (const char c : languages) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string systemError(int code)
{
    char buffer[256] = {};
    return strerror_r(code, buffer, sizeof buffer);
}

// Tesseract reads a text line with a team of 4 threads that meet at a barrier at every step of the
// line. While other programs hold the processors a member of the team is often not running, and
// the others spin until it is: a page read in 2.5 s on one thread took more than 90 s with the team
// on a machine loaded three times over (the tesseract command alike).
constexpr int kTesseractTeam = 4;

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool QRVKIOCREngine::MfTeamHasRoom(int allowed, int online, double load)
{
    // The calling thread is one of the team and counts in the load already.
    return allowed >= kTesseractTeam && online - load >= kTesseractTeam - 1;
}

bool QRVKIOCREngine::MfTeamHasRoomNow()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    double load = 0;
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0 || ::getloadavg(&load, 1) != 1 || online < 1) {
        return false;
    }
    return MfTeamHasRoom(CPU_COUNT(&cpus), static_cast<int>(online), load);
}

QRVKIOCREngine::QRVKIOCREngine()
    : m_api(std::make_unique<tesseract::TessBaseAPI>()), m_nTeamLevels(omp_get_max_active_levels())
{
}

QRVKIOCREngine::~QRVKIOCREngine()
{
    m_api->End();
}

std::unique_ptr<QRVKIOCREngine> QRVKIOCREngine::MfGetOCREngine(const std::string& languages,
                                                               std::string& error)
{
    if (!plainLanguageNames(languages)) {
        error = "\"" + languages +
                "\" is not a language of text recognition (names such as \"eng\" or "
                "\"eng+jpn\" are).";
        return nullptr;
    }
    std::unique_ptr<QRVKIOCREngine> engine(new QRVKIOCREngine());
    // Tesseract's own messages go nowhere: the failure is told by our text.
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{"/dev/null"};
    if (engine->m_api->Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values,
                            false) != 0) {
        const char* prefix = std::getenv("TESSDATA_PREFIX");
        error = "The text recognition data for \"" + languages + "\" is not installed";
        error += prefix && *prefix ? " in " + std::string(prefix) + "." : ".";
        return nullptr;
    }
    // Tesseract goes on with the languages it found; a reading in fewer languages than asked is
    // not what the user chose.
    std::vector<std::string> loaded;
    engine->m_api->GetLoadedLanguagesAsVector(&loaded);
    for (size_t at = 0; at <= languages.size();) {
        const size_t end = std::min(languages.find('+', at), languages.size());
        const std::string wanted = languages.substr(at, end - at);
        if (std::find(loaded.begin(), loaded.end(), wanted) == loaded.end()) {
            error = "The text recognition data for \"" + wanted + "\" is not installed.";
            return nullptr;
        }
        at = end + 1;
    }
    // The whole page with its columns and blocks, as the tesseract command reads it.
    engine->m_api->SetPageSegMode(tesseract::PSM_AUTO);
    error.clear();
    return engine;
}

int32_t QRVKIOCREngine::mfDoOCR(const void* dib, size_t dibSize, const char* resultFile, uint32_t,
                                int32_t append)
{
    if (!resultFile || !*resultFile) {
        m_strError = "No file was given for the recognised text.";
        return 0;
    }
    QRVKIOCRGreyPage page;
    if (!MfReadPackedDib(dib, dibSize, page, m_strError)) {
        return 0;
    }
    // Without room the team's parallel regions run on this thread alone (no nesting level is active).
    omp_set_max_active_levels(MfTeamHasRoomNow() ? m_nTeamLevels : 0);
    m_api->SetImage(page.pixels.data(), page.width, page.height, 1, page.width);
    m_api->SetSourceResolution(page.dpi);
    const std::unique_ptr<char[]> text(m_api->GetUTF8Text());
    m_api->Clear();
    if (!text) {
        m_strError = "The page could not be recognised.";
        return 0;
    }
    if (!mfWriteText(resultFile, text.get(), append != 0)) {
        return 0;
    }
    m_strError.clear();
    return 1;
}

bool QRVKIOCREngine::mfWriteText(const char* path, const std::string& text, bool append)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0600);
    if (fd < 0) {
        m_strError = "The recognised text could not be written to " + std::string(path) + ": " +
                     systemError(errno) + ".";
        return false;
    }
    struct stat before = {};
    bool ok = ::fstat(fd, &before) == 0;
    const off_t keep = append && ok ? before.st_size : 0;
    ok = ok && (append || ::ftruncate(fd, 0) == 0) && writeAll(fd, text.data(), text.size());
    const int code = errno;
    if (!ok) {
        // A full disk leaves no half text behind.
        (void)!::ftruncate(fd, keep);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        m_strError = "The recognised text could not be written to " + std::string(path) + ": " +
                     systemError(code ? code : errno) + ".";
    }
    return ok;
}
