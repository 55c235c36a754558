// The namespace that folder objects are bound in, in place of the Windows shell's: a virtual Desktop
// whose children are the home folder, the file system's root "/", each drive (a mounted file system
// that holds users' files) and a virtual Printers folder with the printers of the print system.
// Item ids (QRVKSFItemIdList) lead from the Desktop to every place; a path is parsed through the
// deepest Desktop child that holds it, so a file in the home folder is reached through "Home".
//
// Attributes are read from the file system (lstat, access) each time they are asked; nothing here
// follows a symbolic link into a folder except to tell whether the link leads to one.
#pragma once

#include "QRVKOXFV/QRVKSFItemIdList.h"

#include "platform/mfc/CString.h"

#include <cstdint>
#include <optional>
#include <vector>

// A place an item id leads to.
struct QRVKSFLocation
{
    enum class Kind
    {
        None,
        Desktop,
        FileSystem,
        Printers,
        Printer
    };
    Kind kind = Kind::None;
    // FileSystem: the absolute, normalised path; Printer: the queue name.
    CString path;
    // A FileSystem place shown on the Desktop (home, "/", a drive).
    bool root = false;

    bool IsValid() const { return kind != Kind::None; }
};

// Enumeration flags, as the shell names them.
constexpr uint32_t SHCONTF_FOLDERS = 0x20;
constexpr uint32_t SHCONTF_NONFOLDERS = 0x40;
constexpr uint32_t SHCONTF_INCLUDEHIDDEN = 0x80;

// Name forms, as the shell names them.
constexpr uint32_t SHGDN_NORMAL = 0;
constexpr uint32_t SHGDN_FORADDRESSBAR = 0x4000;
constexpr uint32_t SHGDN_FORPARSING = 0x8000;

// The attribute mask that a request of 0 stands for.
constexpr uint32_t kDefaultAttributeMask = 0xFF3F0177;

class QRVKSFNamespace
{
public:
    // The place of an absolute item id; Kind::None when the id leads nowhere (a name that is not
    // plain, a printer under a file folder...). Existence is not checked.
    static QRVKSFLocation MfResolve(const QRVKSFItemIdList& absolute);
    // The place of a relative id below parent.
    static QRVKSFLocation MfResolve(const QRVKSFLocation& parent, const QRVKSFItemIdList& relative);

    // The absolute id of an existing absolute path (a symbolic link is taken as itself); none for a
    // relative, empty or missing path.
    static std::optional<QRVKSFItemIdList> MfParse(const CString& path);

    // The children of a folder place as relative ids (one item each), in name order; none when the
    // folder cannot be listed.
    static std::optional<std::vector<QRVKSFItemIdList>> MfEnumerate(const QRVKSFLocation& folder,
                                                                    uint32_t flags);

    // The SF_ATTR bits of a place within mask (0: the default mask); 0 when it is not there.
    static uint32_t MfGetAttributes(const QRVKSFLocation& place, uint32_t mask);
    // The display name of a place in a SHGDN form: the name shown, or the parsing form (the
    // file-system path, "" for a place without one).
    static CString MfGetDisplayName(const QRVKSFLocation& place, uint32_t form);
    // The file-system path of a place, "" when it has none.
    static CString MfGetFileSystemPath(const QRVKSFLocation& place);
    // The index of the place's small icon (open: when shown open) in the system image list.
    static int32_t MfGetIconIndex(const QRVKSFLocation& place, bool open);
    // The order of two children of one folder: folders first, then names with ASCII case ignored,
    // exact as tie; negative, 0 or positive.
    static int MfCompare(const QRVKSFLocation& a, const QRVKSFLocation& b);

    // While one lives, this thread's places are resolved against the drives and the home folder as
    // they were when it was made: an operation on many files binds the path of each, and would read
    // the kernel's mount table and look for the home folder again for every one. Nested ones use the outermost one's drives. For the span of one
    // operation only: a drive mounted meanwhile is not seen.
    class DrivesSnapshot
    {
    public:
        DrivesSnapshot();
        ~DrivesSnapshot();
        DrivesSnapshot(const DrivesSnapshot&) = delete;
        DrivesSnapshot& operator=(const DrivesSnapshot&) = delete;

    private:
        bool m_outermost;
    };
};
