// Where the care belongs: every byte of a settings file is parsed in parseProfile, every name and text
// a caller hands in is checked by the fit* functions before it can reach a file, and a file is only
// ever replaced whole, through the file layer, under the lock of modifyProfile.
#include "platform/win/PrivateProfile.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "platform/win/PosixFile.h"
#include "platform/win/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr std::string_view kBlanks = " \t\v\f";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A writer whose file is replaced while it waits for the lock tries again on the new file.
constexpr int kLockAttempts = 1000;

std::string_view trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool sameName(std::string_view a, std::string_view b)
{
    return CString(a).CompareNoCase(b) == 0;
}

// A settings file as lines without their line ends.
struct ProfileText
{
    bool bom = false;
    std::vector<std::string> lines;
};

ProfileText parseProfile(std::string_view bytes)
{
    ProfileText text;
    if (bytes.substr(0, kBom.size()) == kBom) {
        text.bom = true;
        bytes.remove_prefix(kBom.size());
    }
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        text.lines.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 1);
    }
    return text;
}

std::string serialise(const ProfileText& text)
{
    std::string bytes = text.bom ? std::string(kBom) : std::string();
    for (const std::string& line : text.lines) {
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

// The name of a section header line.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    line = trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    return trim(line.substr(0, line.find(']')));
}

// The key of an entry line; comments and lines without "=" have none.
std::optional<std::string_view> keyOf(std::string_view line)
{
    line = trim(line);
    const size_t eq = line.find('=');
    if (line.empty() || line.front() == ';' || line.front() == '[' || eq == std::string_view::npos) {
        return std::nullopt;
    }
    return trim(line.substr(0, eq));
}

std::string_view valueOf(std::string_view line)
{
    std::string_view value = trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Lines [begin, end) of the first section of that name: begin is the line after its header.
struct SectionRange
{
    size_t header = 0;
    size_t begin = 0;
    size_t end = 0;
};

std::optional<SectionRange> findSection(const ProfileText& text, std::string_view name)
{
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const auto section = sectionOf(text.lines[i]);
        if (!section || !sameName(*section, name)) {
            continue;
        }
        size_t end = i + 1;
        while (end < text.lines.size() && !sectionOf(text.lines[end])) {
            ++end;
        }
        return SectionRange{i, i + 1, end};
    }
    return std::nullopt;
}

// The end of the section's content, before the blank lines that part it from what follows.
size_t contentEnd(const ProfileText& text, const SectionRange& range)
{
    size_t end = range.end;
    while (end > range.begin && trim(text.lines[end - 1]).empty()) {
        --end;
    }
    return end;
}

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool fitSection(std::string_view section)
{
    return !trim(section).empty() && !hasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool fitKey(std::string_view key)
{
    const std::string_view name = trim(key);
    return !name.empty() && !hasLineBreak(key) && key.find('=') == std::string_view::npos &&
           name.front() != '[' && name.front() != ';';
}

bool fitLine(std::string_view line)
{
    return !hasLineBreak(line) && !trim(line).starts_with('[');
}

std::optional<std::string> readAll(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

bool lockFile(int fd, int operation)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// What tells one version of a file from another: a write through this engine puts a new file (a new
// inode) in place, an editor that writes in place changes the size or the change time.
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
    struct timespec changed = {};

    explicit FileVersion(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim)
    {
    }
    bool operator==(const FileVersion& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The texts of the settings files read last, by path: a program's start asks the same few files
// for many keys, and each of those reads would otherwise open, lock and parse the whole file. A
// cached text stands only while a look at the path finds the very version it was read from.
class ProfileCache
{
public:
    static ProfileCache& Instance()
    {
        static ProfileCache* cache = new ProfileCache; // readers may still ask while statics go
        return *cache;
    }

    std::shared_ptr<const ProfileText> Find(const std::string& path, const FileVersion& version)
    {
        const std::lock_guard lock(m_lock);
        const auto at = m_texts.find(path);
        return at != m_texts.end() && at->second.version == version ? at->second.text : nullptr;
    }
    void Keep(const std::string& path, const FileVersion& version, std::shared_ptr<const ProfileText> text)
    {
        const std::lock_guard lock(m_lock);
        if (m_texts.size() >= kMostFiles && m_texts.find(path) == m_texts.end()) {
            m_texts.clear();
        }
        m_texts.insert_or_assign(path, Entry{version, std::move(text)});
    }
    void Forget(const std::string& path)
    {
        const std::lock_guard lock(m_lock);
        m_texts.erase(path);
    }

private:
    // The settings files of a program and of the folders it shows; more are read anew.
    static constexpr size_t kMostFiles = 64;
    struct Entry
    {
        FileVersion version;
        std::shared_ptr<const ProfileText> text;
    };
    std::mutex m_lock;
    std::unordered_map<std::string, Entry> m_texts;
};

// Whether a version may be told from the next by its times: a file changed within the clock's last
// ticks may be written again in place within the same tick, keeping size and times. Such a read is
// not kept.
bool settled(const FileVersion& version, const struct timespec& readAt)
{
    constexpr int64_t kClockTicksNs = 100'000'000;
    const auto ns = [](const struct timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return ns(readAt) - std::max(ns(version.modified), ns(version.changed)) > kClockTicksNs;
}

// Larger files are read anew each time: settings files are small.
constexpr off_t kMostCachedBytes = 1 << 20;

// The file's text under a shared lock; none when it cannot be read (a missing file included). A text
// read before is given again while the file is the same version.
std::shared_ptr<const ProfileText> readProfile(const CString& file)
{
    const std::string path = file.str();
    struct stat named = {};
    if (::stat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode)) {
        if (std::shared_ptr<const ProfileText> kept =
                ProfileCache::Instance().Find(path, FileVersion(named))) {
            return kept;
        }
    }
    struct timespec readAt = {};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::optional<std::string> bytes;
    struct stat opened = {};
    bool known = false;
    if (lockFile(fd, LOCK_SH)) {
        // The version of the bytes read: taken under the lock, before reading, so a change after it
        // shows as another version.
        known = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
        bytes = readAll(fd);
    }
    ::close(fd);
    if (!bytes) {
        return nullptr;
    }
    auto text = std::make_shared<const ProfileText>(parseProfile(*bytes));
    if (known) {
        const FileVersion version(opened);
        if (settled(version, readAt) && version.size == static_cast<off_t>(bytes->size()) &&
            version.size <= kMostCachedBytes) {
            ProfileCache::Instance().Keep(path, version, text);
        } else {
            ProfileCache::Instance().Forget(path);
        }
    }
    return text;
}

// Makes the file at path holding bytes, complete at once, unless a file of that name exists by then.
enum class Publish
{
    Done,
    Exists,
    Failed
};

Publish publishFile(const std::string& path, std::string_view bytes)
{
    try {
        ReplacingFile out{CString(path)};
        out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        out.Commit(false);
    } catch (const CFileException& e) {
        return e.m_lOsError == EEXIST ? Publish::Exists : Publish::Failed;
    }
    return Publish::Done;
}

// Runs edit on the file's text under an exclusive lock and puts the result in place; a missing file
// starts empty. edit returns false to leave the file alone.
bool modifyProfile(const CString& file, const std::function<bool(ProfileText&)>& edit)
{
    const std::string path = file.str();
    // A write of what the version read before already says needs not even open the file: it is as
    // if it had come just before any later write of another process.
    struct stat current = {};
    if (::stat(path.c_str(), &current) == 0 && S_ISREG(current.st_mode)) {
        if (const std::shared_ptr<const ProfileText> kept =
                ProfileCache::Instance().Find(path, FileVersion(current))) {
            ProfileText text = *kept;
            if (edit(text) && serialise(text) == serialise(*kept)) {
                return true;
            }
        }
    }
    // The new version will have an inode of its own; the old text goes anyway.
    ProfileCache::Instance().Forget(path);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) {
                return false;
            }
            ProfileText text;
            if (!edit(text)) {
                return false;
            }
            const Publish published = publishFile(path, serialise(text));
            if (published == Publish::Exists) {
                continue;
            }
            return published == Publish::Done;
        }
        struct stat opened
        {
        };
        struct stat named
        {
        };
        bool ok = lockFile(fd, LOCK_EX) && ::fstat(fd, &opened) == 0;
        if (ok && (::stat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
                   named.st_dev != opened.st_dev)) {
            // Replaced by another writer while this one waited: its lock guards a file nobody names.
            ::close(fd);
            continue;
        }
        std::optional<std::string> bytes;
        if (ok) {
            bytes = readAll(fd);
        }
        ok = bytes.has_value();
        if (ok) {
            ProfileText text = parseProfile(*bytes);
            ok = edit(text);
            // A write of what the file already says leaves it as it is: a program's start writes back
            // many settings unchanged, and each replacement is synced to the disk.
            if (ok) {
                const std::string changed = serialise(text);
                ok = changed == *bytes || MfWriteFileReplacing(path.c_str(), changed) == 0;
            }
        }
        ::close(fd);
        return ok;
    }
    return false;
}

} // namespace

CString GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                uint32_t size, const CString& file)
{
    if (size == 0) {
        return CString();
    }
    std::string_view found = def;
    const std::shared_ptr<const ProfileText> text = readProfile(file);
    if (text) {
        if (const auto range = findSection(*text, section)) {
            for (size_t i = range->begin; i < range->end; ++i) {
                const auto name = keyOf(text->lines[i]);
                if (name && sameName(*name, key)) {
                    found = valueOf(text->lines[i]);
                    break;
                }
            }
        }
    }
    return CString(found.substr(0, MfUtf8CutLength(found, size - 1)));
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const CString& file)
{
    if (!fitSection(section) || !fitKey(key) || hasLineBreak(value)) {
        return false;
    }
    return modifyProfile(file, [&](ProfileText& text) {
        const auto range = findSection(text, section);
        if (!range) {
            text.lines.push_back("[" + std::string(trim(section)) + "]");
            text.lines.push_back(std::string(trim(key)) + "=" + std::string(value));
            return true;
        }
        for (size_t i = range->begin; i < range->end; ++i) {
            const auto name = keyOf(text.lines[i]);
            if (name && sameName(*name, key)) {
                // The stored spelling of the key stays.
                text.lines[i] = std::string(*name) + "=" + std::string(value);
                return true;
            }
        }
        const auto at = static_cast<std::ptrdiff_t>(contentEnd(text, *range));
        text.lines.insert(text.lines.begin() + at, std::string(trim(key)) + "=" + std::string(value));
        return true;
    });
}

PrivateProfileSection GetPrivateProfileSection(std::string_view section, uint32_t size, const CString& file)
{
    PrivateProfileSection result;
    const std::shared_ptr<const ProfileText> text = readProfile(file);
    const auto range = text ? findSection(*text, section) : std::nullopt;
    if (!range) {
        return result;
    }
    // The list ends in one more NUL.
    size_t used = 1;
    for (size_t i = range->begin; i < range->end; ++i) {
        const std::string_view line = trim(text->lines[i]);
        if (line.empty()) {
            continue;
        }
        CString entry(line);
        if (const auto name = keyOf(line)) {
            entry = CString(*name) + "=" + CString(trim(line.substr(line.find('=') + 1)));
        }
        if (used + static_cast<size_t>(entry.GetLength()) + 1 > size) {
            result.cut = true;
            continue;
        }
        used += static_cast<size_t>(entry.GetLength()) + 1;
        result.lines.push_back(std::move(entry));
    }
    return result;
}

bool WritePrivateProfileSection(std::string_view section, const std::vector<CString>& lines,
                                const CString& file)
{
    if (!fitSection(section)) {
        return false;
    }
    std::vector<std::string> content;
    for (const CString& line : lines) {
        if (!fitLine(line)) {
            return false;
        }
        if (!trim(line).empty()) {
            content.push_back(line.str());
        }
    }
    return modifyProfile(file, [&](ProfileText& text) {
        const auto range = findSection(text, section);
        if (!range) {
            text.lines.push_back("[" + std::string(trim(section)) + "]");
            text.lines.insert(text.lines.end(), content.begin(), content.end());
            return true;
        }
        const auto first = text.lines.begin() + static_cast<std::ptrdiff_t>(range->begin);
        text.lines.erase(first, text.lines.begin() + static_cast<std::ptrdiff_t>(contentEnd(text, *range)));
        text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(range->begin), content.begin(),
                          content.end());
        return true;
    });
}
