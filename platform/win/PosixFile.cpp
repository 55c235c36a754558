#include "platform/win/PosixFile.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "platform/win/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <numeric>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace {

char foldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The byte length of the UTF-8 character at text[at] ("?" takes a whole character).
size_t characterLength(std::string_view text, size_t at)
{
    size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80 && n < 4) {
        ++n;
    }
    return n;
}

bool nameLess(const FindFileEntry& a, const FindFileEntry& b)
{
    return MfCompareListingNames(a.name.str(), b.name.str()) < 0;
}

// Puts entries in name order. Their places are sorted, then each entry is moved about once: sorting
// the entries themselves moves each of them many times.
void sortByName(std::vector<FindFileEntry>& entries)
{
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return nameLess(entries[a], entries[b]); });
    // Place i takes the entry at order[i]; each cycle of that permutation is walked once.
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i) {
            continue;
        }
        FindFileEntry held = std::move(entries[i]);
        size_t at = i;
        while (order[at] != i) {
            const size_t from = order[at];
            entries[at] = std::move(entries[from]);
            order[at] = at;
            at = from;
        }
        entries[at] = std::move(held);
        order[at] = at;
    }
}

void fillFromStat(FindFileEntry& entry, const struct stat& st)
{
    entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entry.mtime = st.st_mtim;
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    }
    if (!(st.st_mode & S_IWUSR)) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (entry.name.GetLength() > 0 && entry.name.GetAt(0) == '.') {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    entry.attributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Whether a failed stat says that nothing is there, rather than that it cannot be read.
bool isNotThere(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// Fills entry for name inside the open folder dirFd. When reporting, an entry (or link target) that
// is there but cannot be read is kept with its statError; otherwise such an entry is dropped, and a
// link whose target cannot be read is described as the link itself.
bool statAt(int dirFd, const char* name, FindFileEntry& entry, bool reporting = false)
{
    struct stat st = {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (reporting && !isNotThere(error)) {
            entry.statError = error;
            return true;
        }
        return false;
    }
    entry.symlink = S_ISLNK(st.st_mode);
    if (entry.symlink) {
        struct stat target = {};
        if (::fstatat(dirFd, name, &target, 0) == 0) {
            st = target;
        } else if (reporting && !isNotThere(errno)) {
            entry.statError = errno;
            return true;
        }
    }
    fillFromStat(entry, st);
    return true;
}

std::pair<CString, CString> splitPattern(const CString& pattern)
{
    const int slash = pattern.ReverseFind('/');
    if (slash < 0) {
        return {CString("."), pattern};
    }
    return {slash == 0 ? CString("/") : pattern.Left(slash), pattern.Mid(slash + 1)};
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

int MfRenameNoReplace(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
        return error;
    }
    // The file system cannot rename without replacing: a hard link publishes without replacing.
    struct stat st = {};
    if (::lstat(from, &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from, to) == 0) {
            ::unlink(from);
            return 0;
        }
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
            return errno;
        }
    }
    // No hard links either (FAT, some network shares): a test and a rename is all that is left.
    if (::lstat(to, &st) == 0) {
        return EEXIST;
    }
    return ::rename(from, to) == 0 ? 0 : errno;
}

namespace {

// Whether the file is still the one described by before: the same inode, size and times. A write
// changes the size or the modification and change times, a replacement the inode.
bool unchangedSince(const struct stat& before, const struct stat& now)
{
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino && now.st_size == before.st_size &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

bool pathUnchangedSince(const char* path, const struct stat& before)
{
    struct stat now = {};
    return ::lstat(path, &now) == 0 && unchangedSince(before, now);
}

// What a move's copy read and published.
struct CopiedFile
{
    struct stat source = {};
    ino_t published = 0;
};

// The copy of MfCopyKeepingTimes. With copied given (a move), the copy is published only when the
// source is still what was read, else EAGAIN; copied then receives what the source was and the
// published copy's inode.
int copyKeepingTimes(const char* from, const char* to, bool failIfExists, CopiedFile* copied)
{
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    const std::unique_ptr<int, void (*)(int*)> closer(new int(in), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    struct stat st = {};
    if (::fstat(in, &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    struct stat existing = {};
    if (::stat(to, &existing) == 0) {
        if (failIfExists) {
            return EEXIST;
        }
        // A read-only document is not overwritten: the copy the callers were written for refuses it.
        if (!(existing.st_mode & S_IWUSR)) {
            return EACCES;
        }
    } else if (failIfExists && ::lstat(to, &existing) == 0) {
        return EEXIST;
    }
    try {
        ReplacingFile out(to);
        std::unique_ptr<char[]> buffer(new char[1 << 18]);
        for (;;) {
            const ssize_t n = ::read(in, buffer.get(), 1 << 18);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            if (n == 0) {
                break;
            }
            out.Write(buffer.get(), static_cast<uint32_t>(n));
        }
        out.SetNewMode(st.st_mode & 07777);
        out.SetTimes(st.st_atim, st.st_mtim);
        if (copied) {
            out.Sync();
            struct stat now = {};
            // Written meanwhile (by a writer the caller could not see), or another file under the
            // name now: what was read is not the whole document.
            if (::fstat(in, &now) != 0 || !unchangedSince(st, now) || !pathUnchangedSince(from, st)) {
                return EAGAIN;
            }
            struct stat temporary = {};
            if (::lstat(out.TempPath().GetString(), &temporary) == 0) {
                copied->published = temporary.st_ino;
            }
            copied->source = st;
        }
        out.Commit(!failIfExists);
    } catch (const CFileException& e) {
        return e.m_lOsError != 0 ? e.m_lOsError : EIO;
    }
    return 0;
}

} // namespace

CString MfFitNameTail(const CString& head, std::string_view tail)
{
    const std::string& text = head.str();
    const size_t slash = text.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(text).substr(nameStart);
    if (name.size() + tail.size() <= kMaxNameBytes || tail.size() >= kMaxNameBytes) {
        return head + CString(tail);
    }
    const size_t kept = MfUtf8CutLength(name, kMaxNameBytes - tail.size());
    return CString(text.substr(0, nameStart + kept)) + CString(tail);
}

int MfMoveNoReplace(const char* from, const char* to)
{
    const int error = MfRenameNoReplace(from, to);
    if (error != EXDEV) {
        return error;
    }
    struct stat st = {};
    if (::lstat(from, &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return EXDEV;
    }
    CopiedFile copied;
    const int copiedError = copyKeepingTimes(from, to, true, &copied);
    if (copiedError != 0) {
        return copiedError;
    }
    // Written between that check and now: the published copy is not the whole document. It is
    // ours (its inode), so it goes again and the source stays for a later move.
    if (!pathUnchangedSince(from, copied.source)) {
        struct stat published = {};
        if (::lstat(to, &published) == 0 && published.st_ino == copied.published) {
            ::unlink(to);
        }
        return EAGAIN;
    }
    // The copy is durable; should the source not go, both stay and the failure is reported.
    return ::unlink(from) == 0 ? 0 : errno;
}

int MfCopyKeepingTimes(const char* from, const char* to, bool failIfExists)
{
    return copyKeepingTimes(from, to, failIfExists, nullptr);
}

int MfWriteFileReplacing(const char* target, std::string_view data)
{
    try {
        ReplacingFile out(target);
        size_t done = 0;
        while (done < data.size()) {
            const size_t chunk = std::min<size_t>(data.size() - done, size_t{1} << 30);
            out.Write(data.data() + done, static_cast<uint32_t>(chunk));
            done += chunk;
        }
        out.Commit(true);
    } catch (const CFileException& e) {
        return e.m_lOsError != 0 ? e.m_lOsError : EIO;
    }
    return 0;
}

int MfCompareListingNames(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    // Bytes that are the same are the same folded too: the work starts where the bytes first differ.
    const size_t first =
        static_cast<size_t>(std::mismatch(a.begin(), a.begin() + common, b.begin()).first - a.begin());
    int exact = 0;
    for (size_t i = first; i < common; ++i) {
        const auto p = static_cast<unsigned char>(foldAscii(a[i]));
        const auto q = static_cast<unsigned char>(foldAscii(b[i]));
        if (p != q) {
            return p < q ? -1 : 1;
        }
        if (exact == 0 && a[i] != b[i]) {
            exact = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return exact;
}

bool MfHasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

bool MfMatchWildcard(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*") {
        return true;
    }
    size_t p = 0;
    size_t n = 0;
    size_t starP = std::string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() && foldAscii(pattern[p]) == foldAscii(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starN += characterLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

namespace {

std::vector<FindFileEntry> findFiles(const CString& pattern, bool reporting)
{
    std::vector<FindFileEntry> found;
    const auto [folder, namePattern] = splitPattern(pattern);
    if (namePattern.IsEmpty() || namePattern == "." || namePattern == "..") {
        return found;
    }
    if (!MfHasWildcard(namePattern.str())) {
        FindFileEntry entry;
        entry.name = namePattern;
        if (reporting ? statAt(AT_FDCWD, pattern.GetString(), entry, true)
                      : MfStatEntry(pattern.GetString(), entry)) {
            found.push_back(std::move(entry));
        }
        return found;
    }
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.GetString()));
    if (!dir) {
        if (reporting && !isNotThere(errno)) {
            CFileException::ThrowOsError(errno, folder);
        }
        return found;
    }
    const int dirFd = ::dirfd(dir.get());
    // Room for about as many entries as the folder's own size holds names of the usual length, so a
    // big folder's listing is not moved at every growth (only a guess: a file system may answer 0).
    struct stat folderStat = {};
    if (::fstat(dirFd, &folderStat) == 0 && folderStat.st_size > 0) {
        constexpr off_t kBytesPerName = 24;
        constexpr off_t kMostReserved = 1 << 20;
        found.reserve(static_cast<size_t>(std::min(folderStat.st_size / kBytesPerName, kMostReserved)));
    }
    for (;;) {
        errno = 0;
        const struct dirent* item = ::readdir(dir.get());
        if (!item) {
            // A listing cut short must not pass for the whole folder.
            if (reporting && errno != 0) {
                CFileException::ThrowOsError(errno, folder);
            }
            break;
        }
        const std::string_view name(item->d_name);
        if (name == "." || name == ".." || !MfMatchWildcard(namePattern.str(), name)) {
            continue;
        }
        FindFileEntry entry;
        entry.name = CString(name);
        if (statAt(dirFd, item->d_name, entry, reporting)) {
            found.push_back(std::move(entry));
        }
    }
    sortByName(found);
    return found;
}

} // namespace

std::vector<FindFileEntry> MfFindFiles(const CString& pattern)
{
    return findFiles(pattern, false);
}

std::vector<FindFileEntry> MfFindFilesReporting(const CString& pattern)
{
    return findFiles(pattern, true);
}

namespace {

// Whether a name that a listing of the open folder does not show is certainly not there: only where
// the file system compares names byte for byte. A folder that folds case (ext4's and tmpfs's
// casefold), a share (whose server may match names its own way) or any other file system finds
// "Scan.tif" for a look at "scan.tif" that no listing shows.
bool namesAreExact(int dirFd)
{
    struct statfs fileSystem = {};
    if (::fstatfs(dirFd, &fileSystem) != 0) {
        return false;
    }
    switch (fileSystem.f_type) {
    case BTRFS_SUPER_MAGIC:
        return true;
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC: {
        int flags = 0;
        return ::ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) == 0;
    }
    default:
        return false;
    }
}

// Whether one listing of the open folder answers for names more cheaply than a look at each: a
// listing reads every entry, a look one name, so it pays only for many names of a folder that holds
// not much more. The folder's size tells roughly how many it holds (under 32 bytes a name in the
// usual file systems); one whose file system answers 0 is not listed.
bool worthListing(int dirFd, const std::vector<CString>& names)
{
    constexpr off_t kFolderBytesPerName = 512;
    // A listing answers only for names of entries of the folder itself.
    const bool plain = std::all_of(names.begin(), names.end(), [](const CString& name) {
        return !name.IsEmpty() && name != "." && name != ".." && name.Find('/') < 0;
    });
    struct stat folder = {};
    return plain && ::fstat(dirFd, &folder) == 0 && folder.st_size > 0 &&
           folder.st_size / kFolderBytesPerName <= static_cast<off_t>(names.size()) && namesAreExact(dirFd);
}

} // namespace

std::vector<bool> MfAreNotThere(const CString& folder, const std::vector<CString>& names)
{
    std::vector<bool> gone(names.size(), false);
    // By the whole path, as a single look would: a folder that cannot be listed may still be searched.
    const auto lookAtEach = [&] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            struct stat st = {};
            gone[i] = ::lstat((folder + "/" + names[i]).GetString(), &st) != 0 && isNotThere(errno);
        }
        return gone;
    };
    // Below this many names a look at each costs less than opening the folder to list it.
    constexpr std::size_t kFewestListed = 32;
    if (names.size() < kFewestListed) {
        return lookAtEach();
    }
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.GetString()));
    if (!dir && isNotThere(errno)) {
        return std::vector<bool>(names.size(), true);
    }
    if (!dir || !worthListing(::dirfd(dir.get()), names)) {
        return lookAtEach();
    }
    std::unordered_set<std::string> listed;
    for (;;) {
        errno = 0;
        const struct dirent* item = ::readdir(dir.get());
        if (!item) {
            // A listing cut short says nothing of the names it did not reach.
            if (errno != 0) {
                return lookAtEach();
            }
            break;
        }
        listed.emplace(item->d_name);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        gone[i] = listed.count(names[i].str()) == 0;
    }
    return gone;
}

std::vector<FindFileEntry> MfFindFolders(const CString& folder)
{
    std::vector<FindFileEntry> found;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.GetString()));
    if (!dir) {
        return found;
    }
    const int dirFd = ::dirfd(dir.get());
    while (const struct dirent* item = ::readdir(dir.get())) {
        const std::string_view name(item->d_name);
        // A folder of many documents: only entries that may be folders cost a look at the disk.
        const bool other = item->d_type != DT_DIR && item->d_type != DT_LNK && item->d_type != DT_UNKNOWN;
        if (name == "." || name == ".." || other) {
            continue;
        }
        FindFileEntry entry;
        entry.name = CString(name);
        if (statAt(dirFd, item->d_name, entry) && entry.IsDirectory()) {
            found.push_back(std::move(entry));
        }
    }
    sortByName(found);
    return found;
}

bool MfStatEntry(const char* path, FindFileEntry& entry)
{
    const CString text(path);
    const auto [folder, name] = splitPattern(text);
    entry = FindFileEntry{};
    entry.name = name;
    return statAt(AT_FDCWD, path, entry);
}

uint32_t MfGetFileAttributes(const char* path)
{
    FindFileEntry entry;
    return MfStatEntry(path, entry) ? entry.attributes : INVALID_FILE_ATTRIBUTES;
}

double MfFileTimeToOleDate(const struct timespec& time)
{
    const COleDateTime date = COleDateTime::FromTime(time.tv_sec);
    return date.m_dt + static_cast<double>(time.tv_nsec) / 1e9 / 86400.0;
}

void MfWalkTree(const CString& root, const std::function<bool(const CString&, const FindFileEntry&)>& visit)
{
    struct stat st = {};
    if (::stat(root.GetString(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return;
    }
    std::set<std::pair<dev_t, ino_t>> visited{{st.st_dev, st.st_ino}};
    // An explicit stack: a deep tree must not exhaust the thread's stack.
    std::vector<std::pair<CString, FindFileEntry>> pending;
    const auto pushChildren = [&pending](const CString& folder) {
        const CString prefix =
            folder.GetLength() > 0 && folder.GetAt(folder.GetLength() - 1) == '/' ? folder : folder + "/";
        std::vector<FindFileEntry> children = MfFindFiles(prefix + "*");
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.emplace_back(prefix + it->name, std::move(*it));
        }
    };
    pushChildren(root);
    while (!pending.empty()) {
        auto [path, entry] = std::move(pending.back());
        pending.pop_back();
        if (!visit(path, entry)) {
            return;
        }
        if (entry.IsDirectory() && !entry.symlink && visited.insert({entry.device, entry.inode}).second) {
            pushChildren(path);
        }
    }
}
