/*
 * Maps item id lists to places (the Desktop, file-system folders and files, the Printers folder, a
 * printer) and answers questions about those places. Lists become locations through MfResolve and
 * paths become lists through MfParse; the other functions take a location and give its children,
 * attributes, names, icon or sort order. Little is kept between calls, so answers follow the disk
 * and the printers as they are at that moment. The exception is a DrivesSnapshot, which holds the
 * drives, home folder and Desktop roots fixed for its own thread while it lives.
 */
#include "QRVKOXFV/QRVKSFNamespace.h"

#include "QRVKOXFV/QRVKOXFVModule.h"

#include "COMDLL/MfPath.h"
#include "platform/win/MountedDrives.h"
#include "platform/win/PosixFile.h"
#include "platform/win/SystemImageList.h"

#include <QDir>
#include <QPrinterInfo>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets unique_ptr close the directory stream on every way out, including the early return in
// hasSubFolder.
struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

using Kind = QRVKSFLocation::Kind;

// The drives and the home folder of this thread's outermost DrivesSnapshot, if one lives.
thread_local std::optional<std::vector<MountedDrive>> t_drives;
// An empty string here means the lookup was made and found no usable home folder; no value at all
// means that no snapshot is active.
thread_local std::optional<CString> t_home;
// The Desktop's folders made from those, once for the snapshot.
thread_local std::optional<std::vector<CString>> t_roots;

// Returns a copy in both cases, so callers may move from it or change it without touching the
// snapshot.
std::vector<MountedDrive> mountedDrives()
{
    return t_drives ? *t_drives : MfGetMountedDrives();
}
using Item = QRVKSFItemIdList::Item;
using ItemKind = QRVKSFItemIdList::Kind;

CString homeFolder()
{
    if (t_home) {
        return *t_home;
    }
    const CString home = MfPathNormalize(CString::FromQString(QDir::homePath()));
    // The length test drops a home of "/", which the Desktop lists anyway and would otherwise show
    // twice. A home that is not a directory also counts as none.
    return home.GetLength() > 1 && MfPathIsDirectory(home) ? home : CString();
}

// The folders the Desktop shows, deepest-first order does not matter here: home, "/", the drives.
std::vector<CString> desktopRoots(std::vector<MountedDrive>* drives = nullptr)
{
    if (t_roots && !drives) {
        return *t_roots;
    }
    std::vector<CString> roots;
    const CString home = homeFolder();
    if (!home.IsEmpty()) {
        roots.push_back(home);
    }
    roots.push_back(CString("/"));
    std::vector<MountedDrive> found = mountedDrives();
    for (const MountedDrive& drive : found) {
        // A home folder that is itself a mount point is already in the list.
        if (drive.mountPoint != home) {
            roots.push_back(drive.mountPoint);
        }
    }
    if (drives) {
        *drives = std::move(found);
    }
    return roots;
}

// MfPathIsSubFolder(root, path, true) for two normalised paths, without normalising them again.
bool rootHolds(const CString& root, const CString& path)
{
    const std::string_view folder = root.str();
    const std::string_view inside = path.str();
    if (folder == inside) {
        return true;
    }
    // The prefix includes the slash after the root, so a match must end at a name boundary. For
    // "/home/u" it is 8: "/home/u/x" has a slash at index 7 and matches, "/home/user" has an "s"
    // there and does not. For "/" the prefix is 1.
    const size_t prefix = folder.ends_with('/') ? folder.size() : folder.size() + 1;
    return inside.size() > prefix && inside.starts_with(folder) && inside[prefix - 1] == '/';
}

// Looks at the link itself, so a link whose target is gone still counts as present.
bool lstatOf(const CString& path, struct stat& st)
{
    return ::lstat(path.GetString(), &st) == 0;
}

bool isDirectoryFollowingLinks(const CString& path)
{
    struct stat st
    {
    };
    return ::stat(path.GetString(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool canListFolder(const CString& path)
{
    // Opening the folder is the test; the stream is closed at once. MfEnumerate uses it to tell an
    // unreadable folder from an empty one.
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.GetString()));
    return dir != nullptr;
}

// Whether the folder holds a sub-folder (a link to a folder counts); stops at the first.
bool hasSubFolder(const CString& path)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.GetString()));
    if (!dir) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            return true;
        }
        // Some file systems report no entry type, and a link's type says nothing about its target;
        // both need a stat. Plain files are passed over without that cost.
        if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
            isDirectoryFollowingLinks(MfPathAdd(path, CString(name)))) {
            return true;
        }
    }
    return false;
}

bool printerExists(const CString& name)
{
    return !QPrinterInfo::printerInfo(name.ToQString()).isNull();
}

// Two views are kept: own describes the entry itself and target what a link leads to. Folder
// status comes from target; link status, the owner and the device come from own. A place that has
// vanished gets 0.
uint32_t fileSystemAttributes(const QRVKSFLocation& place, uint32_t mask)
{
    struct stat own
    {
    };
    if (!lstatOf(place.path, own)) {
        return 0;
    }
    const bool link = S_ISLNK(own.st_mode);
    struct stat target = own;
    if (link && ::stat(place.path.GetString(), &target) != 0) {
        target = own; // a dangling link is a file
    }
    const bool folder = S_ISDIR(target.st_mode);
    uint32_t attributes = SFATTR_FILESYSTEM | SFATTR_CANLINK | SFATTR_HASPROPSHEET;
    if (folder) {
        attributes |= SFATTR_FOLDER | SFATTR_FILESYSANCESTOR;
    }
    if (link) {
        attributes |= SFATTR_LINK;
    }
    // A link is left out because its own permission bits do not say whether the target can be
    // written.
    if ((own.st_mode & S_IWUSR) == 0 && !link) {
        attributes |= SFATTR_READONLY;
    }
    const CString name = MfPathGetFileName(place.path);
    if (name.GetLength() > 0 && name.GetAt(0) == '.') {
        attributes |= SFATTR_GHOSTED;
    }
    // Copying a folder means listing and entering it, so it needs both read and search permission;
    // a file needs read only. access follows links, so the target decides.
    if (::access(place.path.GetString(), folder ? R_OK | X_OK : R_OK) == 0) {
        attributes |= SFATTR_CANCOPY;
    }
    if (folder && ::access(place.path.GetString(), W_OK | X_OK) == 0) {
        attributes |= SFATTR_DROPTARGET;
    }
    // Moving, renaming and deleting change the parent folder; a root of the Desktop or a mount
    // point cannot be taken away from its place.
    const CString parent = MfPathRemove(place.path);
    struct stat parentSt
    {
    };
    // A mount point has a different device number from its parent, which is how it is recognised
    // here. parentSt is filled by the stat in the middle of this condition, so the tests that
    // follow depend on this order.
    if (!place.root && place.path != "/" && ::stat(parent.GetString(), &parentSt) == 0 &&
        parentSt.st_dev == own.st_dev && ::access(parent.GetString(), W_OK | X_OK) == 0) {
        const bool sticky = (parentSt.st_mode & S_ISVTX) != 0;
        const uid_t me = ::geteuid();
        // In a sticky folder such as /tmp, write permission is not enough: only the entry's owner,
        // the folder's owner or root may rename or delete there.
        if (!sticky || me == 0 || own.st_uid == me || parentSt.st_uid == me) {
            attributes |= SFATTR_CANMOVE | SFATTR_CANRENAME | SFATTR_CANDELETE;
        }
    }
    // Finding a sub-folder means reading the directory, so it is done only when the mask asks for
    // it.
    if (folder && (mask & SFATTR_HASSUBFOLDER) && hasSubFolder(place.path)) {
        attributes |= SFATTR_HASSUBFOLDER;
    }
    if (place.root) {
        for (const MountedDrive& drive : mountedDrives()) {
            if (drive.mountPoint == place.path && drive.removable) {
                attributes |= SFATTR_REMOVABLE;
            }
        }
    }
    return attributes;
}

// Gives the Desktop's order: home, "/", the other roots by path, then Printers.
int rootRank(const QRVKSFLocation& place)
{
    if (place.kind == Kind::Printers) {
        return 3;
    }
    if (place.path == homeFolder()) {
        return 0;
    }
    return place.path == "/" ? 1 : 2;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

// The first snapshot on a thread fills the cache; nested ones find t_drives set and neither fill
// nor clear it. The order of filling counts, as desktopRoots reads the drives and the home folder
// just stored.
QRVKSFNamespace::DrivesSnapshot::DrivesSnapshot() : m_outermost(!t_drives)
{
    if (m_outermost) {
        t_drives = MfGetMountedDrives();
        t_home = homeFolder();
        t_roots = desktopRoots();
    }
}

QRVKSFNamespace::DrivesSnapshot::~DrivesSnapshot()
{
    // Only the snapshot that filled the values drops them, so an inner one going out of scope
    // leaves the outer one's view intact.
    if (m_outermost) {
        t_roots.reset();
        t_drives.reset();
        t_home.reset();
    }
}

QRVKSFLocation QRVKSFNamespace::MfResolve(const QRVKSFItemIdList& absolute)
{
    return MfResolve(QRVKSFLocation{Kind::Desktop, CString(), false}, absolute);
}

// Walks the items from the parent, each allowed only below a fitting place: Root or Printers under
// the Desktop, Name under a file-system place, Printer under Printers. A misfit gives a default
// location for the whole list, and an empty list gives the parent back. Whether the place exists
// is not tested here.
QRVKSFLocation QRVKSFNamespace::MfResolve(const QRVKSFLocation& parent, const QRVKSFItemIdList& relative)
{
    QRVKSFLocation place = parent;
    for (const Item& item : relative.Items()) {
        if (place.kind == Kind::Desktop && item.kind == ItemKind::Root) {
            const CString path(item.text);
            // A root must be absolute and already in normal form, so "/a/../b" is refused rather
            // than tidied up.
            if (path.IsEmpty() || path.GetAt(0) != '/' || MfPathNormalize(path) != path) {
                return {};
            }
            place = QRVKSFLocation{Kind::FileSystem, path, true};
        } else if (place.kind == Kind::Desktop && item.kind == ItemKind::Printers) {
            place = QRVKSFLocation{Kind::Printers, CString(), false};
        } else if (place.kind == Kind::FileSystem && item.kind == ItemKind::Name &&
                   MfIsPlainName(item.text)) {
            place = QRVKSFLocation{Kind::FileSystem, MfPathAdd(place.path, CString(item.text)), false};
        } else if (place.kind == Kind::Printers && item.kind == ItemKind::Printer && !item.text.empty()) {
            place = QRVKSFLocation{Kind::Printer, CString(item.text), false};
        } else {
            return {};
        }
    }
    return place;
}

// Builds the list for an existing absolute path, starting from the longest Desktop root that holds
// it. With roots "/home/u" and "/", the path "/home/u/docs/a.txt" becomes Root "/home/u", Name
// "docs", Name "a.txt". A relative or missing path gives none.
std::optional<QRVKSFItemIdList> QRVKSFNamespace::MfParse(const CString& path)
{
    if (path.IsEmpty() || path.GetAt(0) != '/') {
        return std::nullopt;
    }
    const CString normal = MfPathNormalize(path);
    struct stat st
    {
    };
    if (!lstatOf(normal, st)) {
        return std::nullopt;
    }
    std::optional<std::vector<CString>> own;
    // Binds to the snapshot's roots without copying; otherwise the fresh list lives in own, which
    // outlasts the loop.
    const std::vector<CString>& roots = t_roots ? *t_roots : own.emplace(desktopRoots());
    CString best;
    for (const CString& root : roots) {
        if (rootHolds(MfPathNormalize(root), normal) && root.GetLength() > best.GetLength()) {
            best = root;
        }
    }
    std::vector<Item> items = {Item{ItemKind::Root, best.str()}};
    // Skips the root and the slash after it; for "/" the root is that slash, so only one character
    // goes.
    const CString rest = normal.Mid(best == "/" ? 1 : best.GetLength() + 1);
    std::string_view remaining = rest;
    while (!remaining.empty()) {
        const size_t slash = remaining.find('/');
        items.push_back(Item{ItemKind::Name, std::string(remaining.substr(0, slash))});
        remaining = slash == std::string_view::npos ? std::string_view() : remaining.substr(slash + 1);
    }
    return QRVKSFItemIdList(std::move(items));
}

// Children come back as one-item lists relative to the folder. No value means the place has no
// children to list or cannot be opened; an empty vector means that nothing matched the flags.
std::optional<std::vector<QRVKSFItemIdList>> QRVKSFNamespace::MfEnumerate(const QRVKSFLocation& folder,
                                                                          uint32_t flags)
{
    std::vector<QRVKSFItemIdList> children;
    switch (folder.kind) {
    case Kind::Desktop:
        if (flags & SHCONTF_FOLDERS) {
            for (const CString& root : desktopRoots()) {
                children.emplace_back(std::vector<Item>{Item{ItemKind::Root, root.str()}});
            }
            children.emplace_back(std::vector<Item>{Item{ItemKind::Printers, std::string()}});
        }
        return children;
    case Kind::FileSystem: {
        if (!canListFolder(folder.path)) {
            return std::nullopt;
        }
        for (const FindFileEntry& entry : MfFindFiles(MfPathAdd(folder.path, CString("*")))) {
            const bool hidden = entry.name.GetLength() > 0 && entry.name.GetAt(0) == '.';
            if (hidden && !(flags & SHCONTF_INCLUDEHIDDEN)) {
                continue;
            }
            // An entry needs the flag of its own sort, so passing neither flag lists nothing.
            if (!(flags & (entry.IsDirectory() ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS))) {
                continue;
            }
            children.emplace_back(std::vector<Item>{Item{ItemKind::Name, entry.name.str()}});
        }
        return children;
    }
    case Kind::Printers:
        if (flags & SHCONTF_NONFOLDERS) {
            QStringList names = QPrinterInfo::availablePrinterNames();
            names.sort(Qt::CaseInsensitive);
            for (const QString& name : names) {
                children.emplace_back(std::vector<Item>{Item{ItemKind::Printer, name.toStdString()}});
            }
        }
        return children;
    case Kind::Printer:
    case Kind::None:
        break;
    }
    return std::nullopt;
}

uint32_t QRVKSFNamespace::MfGetAttributes(const QRVKSFLocation& place, uint32_t mask)
{
    // Must be settled before the switch, because fileSystemAttributes uses the mask to decide
    // whether to look for sub-folders.
    if (mask == 0) {
        mask = kDefaultAttributeMask;
    }
    uint32_t attributes = 0;
    switch (place.kind) {
    case Kind::Desktop:
        attributes = SFATTR_FOLDER | SFATTR_HASSUBFOLDER | SFATTR_FILESYSANCESTOR;
        break;
    case Kind::FileSystem:
        attributes = fileSystemAttributes(place, mask);
        break;
    case Kind::Printers:
        attributes = SFATTR_FOLDER | SFATTR_HASPROPSHEET;
        break;
    case Kind::Printer:
        attributes = printerExists(place.path) ? SFATTR_CANLINK | SFATTR_HASPROPSHEET : 0;
        break;
    case Kind::None:
        break;
    }
    return attributes & mask;
}

// The parsing form gives text only for file-system places, as their full path. The display form
// gives the home folder its own label, other roots their path and the rest their last name:
// "/media/usb" stays whole as a root, while "/etc/hosts" reached by names shows "hosts".
CString QRVKSFNamespace::MfGetDisplayName(const QRVKSFLocation& place, uint32_t form)
{
    const bool parsing = (form & SHGDN_FORPARSING) != 0;
    switch (place.kind) {
    case Kind::Desktop:
        return parsing ? CString() : MfQRVKOXFVLoadString(QRVKOXFV_IDS_DESKTOP);
    case Kind::FileSystem:
        if (parsing) {
            return place.path;
        }
        if (place.root) {
            return place.path == homeFolder() ? MfQRVKOXFVLoadString(QRVKOXFV_IDS_HOME) : place.path;
        }
        return MfPathGetFileName(place.path);
    case Kind::Printers:
        return parsing ? CString() : MfQRVKOXFVLoadString(QRVKOXFV_IDS_PRINTERS);
    case Kind::Printer:
        return parsing ? CString() : place.path;
    case Kind::None:
        break;
    }
    return CString();
}

CString QRVKSFNamespace::MfGetFileSystemPath(const QRVKSFLocation& place)
{
    return place.kind == Kind::FileSystem ? place.path : CString();
}

// The open flag matters only for folders that are not roots. Files, including links with no
// target, get an icon by name alone.
int32_t QRVKSFNamespace::MfGetIconIndex(const QRVKSFLocation& place, bool open)
{
    switch (place.kind) {
    case Kind::Desktop:
        return MfGetSystemImageIndex(CString("user-desktop"), SystemIconKind::Desktop);
    case Kind::Printers:
    case Kind::Printer:
        return MfGetSystemImageIndex(CString("printer"), SystemIconKind::Printer);
    case Kind::FileSystem:
        break;
    case Kind::None:
        return MfGetSystemImageIndex(CString(), SystemIconKind::File);
    }
    if (place.root) {
        if (place.path == homeFolder()) {
            return MfGetSystemImageIndex(CString("user-home"), SystemIconKind::Home);
        }
        for (const MountedDrive& drive : mountedDrives()) {
            // Tested before removable, so a drive marked as both gets the network icon.
            if (drive.mountPoint == place.path && drive.network) {
                return MfGetSystemImageIndex(CString("folder-remote"), SystemIconKind::Network);
            }
            if (drive.mountPoint == place.path && drive.removable) {
                return MfGetSystemImageIndex(CString("drive-removable-media"), SystemIconKind::Drive);
            }
        }
        return MfGetSystemImageIndex(CString("drive-harddisk"), SystemIconKind::Drive);
    }
    if (isDirectoryFollowingLinks(place.path)) {
        return open ? MfGetSystemImageIndex(CString("folder-open"), SystemIconKind::FolderOpen)
                    : MfGetSystemImageIndex(CString("folder"), SystemIconKind::Folder);
    }
    return MfGetFileImageIndex(MfPathGetFileName(place.path));
}

// Desktop entries sort by rank, then path; all else puts folders first and then sorts by name.
// Only last names are compared there, so equal names from different folders give 0 and the order
// suits the children of one folder.
int QRVKSFNamespace::MfCompare(const QRVKSFLocation& a, const QRVKSFLocation& b)
{
    if (a.root || b.root || a.kind == Kind::Printers || b.kind == Kind::Printers) {
        const int byRank = rootRank(a) - rootRank(b);
        return byRank != 0 ? sign(byRank) : a.path.Compare(b.path);
    }
    const bool aFolder = a.kind == Kind::FileSystem && isDirectoryFollowingLinks(a.path);
    const bool bFolder = b.kind == Kind::FileSystem && isDirectoryFollowingLinks(b.path);
    if (aFolder != bFolder) {
        return aFolder ? -1 : 1;
    }
    const CString aName = a.kind == Kind::FileSystem ? MfPathGetFileName(a.path) : a.path;
    const CString bName = b.kind == Kind::FileSystem ? MfPathGetFileName(b.path) : b.path;
    const int noCase = aName.CompareNoCase(bName);
    // The exact comparison settles names that differ only in case, so "Readme" and "README" do not
    // count as equal.
    return noCase != 0 ? noCase : aName.Compare(bName);
}
