/*
 * Checks the desktop shell layer against real files and hand-built data: the mount table, the
 * trash, file lists in MIME data, the clipboard, and the icon index list. Where a call depends on
 * the machine, the test first redirects it, by a replacement mount table or by XDG_DATA_HOME, and
 * works inside temporary folders. Results are then compared with what lies on disk or in the MIME
 * data, not just with return values. The mount table override and the icon list are shared by the
 * whole process, so the first has to be set again after use and the second must hold up under
 * several threads.
 */
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/MountedDrives.h"
#include "platform/win/ShellFileDrop.h"
#include "platform/win/ShellTrash.h"
#include "platform/win/SystemIcon.h"
#include "platform/win/SystemImageList.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The ASSERT leaves only this helper, so a calling test carries on after a failed open, with the
// failure recorded. The file is closed on return, which lets the code under test read it at once.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty text also
// proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MountedDrives, ReadsDrivesFromTheMountTableAndLeavesTheSystemsOwnOut)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The mount points are real folders below the temporary one. The fourth mount, on /tmpfs, gets
    // no folder here and is not expected in the result.
    for (const char* sub : {"/data", "/with blank", "/nfs", "/media", "/twice"}) {
        ASSERT_TRUE(QDir().mkpath(root + sub));
    }
    writeFile(root + "/file-mount", "x");
    const QByteArray r = root.toUtf8();
    // Each row follows the mountinfo layout: ids, device, root, mount point, options, then " - "
    // before type and source. The row for /data carries the extra field shared:1, so the type must
    // be found from the dash, not by counting fields. The blank in a mount point is written as
    // \040, and one row mounts onto a plain file. The garbage line must not stop the reading,
    // because the /media row after it is expected.
    const QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "2 1 0:5 / /proc rw - proc proc rw\n"
                             "3 1 8:2 / " +
                             r +
                             "/data rw shared:1 - ext4 /dev/sda2 rw\n"
                             "4 1 8:3 / " +
                             r +
                             "/with\\040blank rw - xfs /dev/sda3 rw\n"
                             "5 1 0:50 / " +
                             r +
                             "/nfs rw - nfs4 server:/x rw\n"
                             "6 1 0:30 / " +
                             r +
                             "/tmpfs rw - tmpfs tmpfs rw\n"
                             "7 1 8:4 / /boot/efi rw - vfat /dev/sda4 rw\n"
                             "8 1 8:1 /hosts " +
                             r +
                             "/file-mount rw - ext4 /dev/sda1 rw\n"
                             "9 1 8:5 / " +
                             r +
                             "/twice rw - ext4 /dev/sdb1 rw\n"
                             "10 1 8:6 / " +
                             r +
                             "/twice rw - ext4 /dev/sdc1 rw\n"
                             "11 1 0:60 / /run/media/user/STICK rw - vfat /dev/sdd1 rw\n"
                             "garbage line\n"
                             "12 1 0:61 / " +
                             r + "/media rw - fuse.sshfs host: rw\n";
    writeFile(root + "/mountinfo", table);
    MfSetMountTableFile(CString::FromQString(root + "/mountinfo"));
    const std::vector<MountedDrive> drives = MfGetMountedDrives();
    // This second call stands before the assertions, so an ASSERT that returns early cannot skip
    // it and leave this table to later tests.
    MfSetMountTableFile(CString());

    struct Expected
    {
        QString point;
        const char* type;
        bool network;
    };
    // The order is by mount point, not by table row: /media comes from the last row but stands
    // second. The two mounts on /twice give one entry, and \040 has become a blank. Both nfs4 and
    // fuse.sshfs count as network.
    const std::vector<Expected> expected = {
        {root + "/data", "ext4", false},      {root + "/media", "fuse.sshfs", true},
        {root + "/nfs", "nfs4", true},        {root + "/twice", "ext4", false},
        {root + "/with blank", "xfs", false},
    };
    ASSERT_EQ(drives.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint.ToQString(), expected[i].point);
        EXPECT_EQ(drives[i].fsType.str(), expected[i].type);
        EXPECT_EQ(drives[i].network, expected[i].network);
        EXPECT_FALSE(drives[i].removable);
    }

    // A table that does not exist gives an empty list.
    MfSetMountTableFile(CString::FromQString(root + "/missing"));
    EXPECT_TRUE(MfGetMountedDrives().empty());
    MfSetMountTableFile(CString());
}

TEST(ShellTrash, MovesIntoTheUsersTrashWithWhereItCameFrom)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/data";
    // The data folder does not exist yet, so the move itself has to create Trash/files and
    // Trash/info below it.
    const ScopedEnv xdg("XDG_DATA_HOME", home);
    const QString docs = dir.path() + "/docs";
    ASSERT_TRUE(QDir().mkpath(docs + "/folder/inner"));
    writeFile(docs + "/folder/inner/page.tif", "page");
    writeFile(docs + "/scan 1%.pdf", "first");

    CString trashed;
    ASSERT_EQ(MfMoveToTrash(CString::FromQString(docs + "/scan 1%.pdf"), &trashed), 0);
    EXPECT_FALSE(QFile::exists(docs + "/scan 1%.pdf"));
    EXPECT_EQ(trashed.ToQString(), home + "/Trash/files/scan 1%.pdf");
    EXPECT_EQ(readFile(trashed.ToQString()), "first");
    const QByteArray info = readFile(home + "/Trash/info/scan 1%.pdf.trashinfo");
    // The name stays raw in the files folder, but Path is percent-encoded: "scan 1%.pdf" becomes
    // "scan%201%25.pdf". Slashes are exempt from the encoding. The check stops at "DeletionDate="
    // because the date changes with each run.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(docs, "/") +
                                "/scan%201%25.pdf\nDeletionDate="))
        << info.toStdString();

    // A second item of the same name takes another name in the trash; the first stays.
    writeFile(docs + "/scan 1%.pdf", "second");
    ASSERT_EQ(MfMoveToTrash(CString::FromQString(docs + "/scan 1%.pdf"), &trashed), 0);
    // The number goes after the extension, and the info file takes the same new name, since the
    // pair is matched by name.
    EXPECT_EQ(trashed.ToQString(), home + "/Trash/files/scan 1%.pdf.2");
    EXPECT_EQ(readFile(home + "/Trash/files/scan 1%.pdf"), "first");
    EXPECT_EQ(readFile(trashed.ToQString()), "second");
    EXPECT_TRUE(QFile::exists(home + "/Trash/info/scan 1%.pdf.2.trashinfo"));

    // A folder goes whole; a symbolic link goes as itself, what it points to stays.
    ASSERT_EQ(MfMoveToTrash(CString::FromQString(docs + "/folder"), &trashed), 0);
    EXPECT_EQ(readFile(trashed.ToQString() + "/inner/page.tif"), "page");
    writeFile(docs + "/target.txt", "kept");
    // The link's target is relative, so once moved it points to nothing in the trash. An existence
    // check would follow it and fail, which is why isSymLink is asked below.
    ASSERT_EQ(::symlink("target.txt", (docs + "/link").toLocal8Bit().constData()), 0);
    ASSERT_EQ(MfMoveToTrash(CString::FromQString(docs + "/link"), &trashed), 0);
    EXPECT_EQ(readFile(docs + "/target.txt"), "kept");
    EXPECT_TRUE(QFileInfo(trashed.ToQString()).isSymLink());

    // Failures come back as errno values, with success being 0. A relative path and the root
    // folder are both refused with EINVAL, whereas a missing item gives ENOENT.
    EXPECT_EQ(MfMoveToTrash(CString::FromQString(docs + "/missing")), ENOENT);
    EXPECT_EQ(MfMoveToTrash(CString("relative/path")), EINVAL);
    EXPECT_EQ(MfMoveToTrash(CString("/")), EINVAL);
}

// An item on another file system goes to the trash at the top of that file system, so it is
// renamed there, never copied across.
TEST(ShellTrash, ItemOnAnotherFileSystemGoesToThatFileSystemsTrash)
{
    QTemporaryDir dir;
    const ScopedEnv xdg("XDG_DATA_HOME", dir.path() + "/data");
    struct stat shm
    {
    }, tmp{};
    // Differing st_dev values prove that /dev/shm and the temporary folder lie on separate file
    // systems. Both stat calls come first, so the device numbers are compared only once they have
    // been filled in.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().toLocal8Bit().constData(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
    }
    QTemporaryDir other("/dev/shm/qrvk-trash-XXXXXX");
    ASSERT_TRUE(other.isValid());
    writeFile(other.path() + "/page.jpg", "jpeg");
    CString trashed;
    ASSERT_EQ(MfMoveToTrash(CString::FromQString(other.path() + "/page.jpg"), &trashed), 0);
    // The trash at the top of a file system carries the user's id, so users of a shared mount do
    // not mix their items.
    const QString trash = "/dev/shm/.Trash-" + QString::number(::getuid());
    EXPECT_EQ(trashed.ToQString(), trash + "/files/page.jpg");
    EXPECT_EQ(readFile(trashed.ToQString()), "jpeg");
    // Path is relative to the top of the file system here, unlike the absolute one in the home
    // trash. For /dev/shm/qrvk-trash-AbCdEf the part kept is qrvk-trash-AbCdEf.
    const QString relative = other.path().mid(QString("/dev/shm/").size());
    EXPECT_TRUE(
        readFile(trash + "/info/page.jpg.trashinfo").contains("Path=" + relative.toUtf8() + "/page.jpg\n"));
    // The trash lies outside the temporary folder, whose removal would therefore leave these two
    // files behind; a leftover page.jpg would take the name the next run expects.
    QFile::remove(trash + "/files/page.jpg");
    QFile::remove(trash + "/info/page.jpg.trashinfo");
}

TEST(ShellFileDrop, FileListsAndTheirPreferredEffectRoundTrip)
{
    struct Case
    {
        DWORD effect;
        DWORD readBack;
        bool marked;
    };
    // A blank, non-ASCII text, and # and ? all need encoding in a URL. Left bare, # would start a
    // fragment and ? a query, and the path would come back cut short.
    const std::vector<CString> paths = {CString("/docs/scan 1.pdf"), CString("/docs/請求書.tif"),
                                        CString("/docs/a#b?.txt")};
    for (const Case& c :
         {Case{DROPEFFECT_COPY, DROPEFFECT_COPY, true}, Case{DROPEFFECT_MOVE, DROPEFFECT_MOVE, true},
          Case{DROPEFFECT_NONE, DROPEFFECT_NONE, false}}) {
        QMimeData data;
        MfSetFileDropData(data, paths, c.effect);
        EXPECT_EQ(MfGetFileDropPaths(data), paths);
        EXPECT_EQ(MfGetPreferredDropEffect(data), c.readBack);
        // With DROPEFFECT_NONE no mark is written at all, and the effect reads back as none.
        EXPECT_EQ(data.hasFormat("x-special/gnome-copied-files"), c.marked);
        if (c.marked) {
            // The mark holds the verb on its first line and the URLs after it, encoded as in a URI
            // list.
            EXPECT_TRUE(data.data("x-special/gnome-copied-files")
                            .startsWith(c.effect == DROPEFFECT_MOVE ? "cut\nfile:///docs/scan%201.pdf"
                                                                    : "copy\nfile:///"));
        }
    }

    // What another program offers: remote URLs are not files; the GNOME mark alone decides.
    QMimeData foreign;
    foreign.setUrls({QUrl("https://example.org/x.pdf"), QUrl::fromLocalFile("/home/u/y.pdf")});
    foreign.setData("x-special/gnome-copied-files", "cut\nfile:///home/u/y.pdf");
    EXPECT_EQ(MfGetFileDropPaths(foreign), std::vector<CString>{CString("/home/u/y.pdf")});
    EXPECT_EQ(MfGetPreferredDropEffect(foreign), DROPEFFECT_MOVE);
    QMimeData none;
    EXPECT_TRUE(MfGetFileDropPaths(none).empty());
}

TEST(OleData, SourceOnTheClipboardIsSeenByADataObject)
{
    COleDataSource source;
    MfSetFileDropData(source.GetMimeData(), {CString("/docs/a.pdf")}, DROPEFFECT_MOVE);
    source.SetClipboard();
    source.Empty(); // the clipboard holds its own copy

    COleDataObject object;
    // The calls below dereference the attached data, so a failed attach has to end the test here.
    ASSERT_TRUE(object.AttachClipboard());
    EXPECT_TRUE(object.IsDataAvailable("text/uri-list"));
    ASSERT_NE(object.GetMimeData(), nullptr);
    EXPECT_EQ(MfGetFileDropPaths(*object.GetMimeData()), std::vector<CString>{CString("/docs/a.pdf")});
    EXPECT_EQ(MfGetPreferredDropEffect(*object.GetMimeData()), DROPEFFECT_MOVE);

    // A data object handed on keeps viewing the same data.
    IDataObject* handed = object.GetIDataObject(true);
    object.Release();
    EXPECT_EQ(object.GetMimeData(), nullptr);
    ASSERT_NE(handed->GetMimeData(), nullptr);
    EXPECT_TRUE(handed->GetMimeData()->hasUrls());
    handed->Release();
}

TEST(SystemImageList, OneIndexPerIconForTheProcessFromAnyThread)
{
    const int32_t folder = MfGetSystemImageIndex(CString("folder"), SystemIconKind::Folder);
    const int32_t open = MfGetSystemImageIndex(CString("folder-open"), SystemIconKind::FolderOpen);
    EXPECT_NE(folder, open);
    EXPECT_EQ(MfGetSystemImageIndex(CString("folder"), SystemIconKind::Folder), folder);
    // The index for a file follows its extension, whatever the folder, base name or letter case:
    // a.pdf and /other/B.PDF share one, a.tif has another.
    EXPECT_EQ(MfGetFileImageIndex(CString("a.pdf")), MfGetFileImageIndex(CString("/other/B.PDF")));
    EXPECT_NE(MfGetFileImageIndex(CString("a.pdf")), MfGetFileImageIndex(CString("a.tif")));
    SystemIconEntry entry;
    ASSERT_TRUE(MfGetSystemImageEntry(folder, entry));
    EXPECT_EQ(entry.themeName.str(), "folder");
    // Both ends of the range are tried: -1 lies below it, and the count itself is the first index
    // past the last entry.
    EXPECT_FALSE(MfGetSystemImageEntry(-1, entry));
    EXPECT_FALSE(MfGetSystemImageEntry(MfGetSystemImageCount(), entry));
    EXPECT_FALSE(MfGetSystemIcon(folder).isNull()); // a built-in icon stands in without a theme
    EXPECT_TRUE(MfGetSystemIcon(-1).isNull());

    // Eight threads ask for the same 100 names at once and then for one shared name. Each writes
    // only its own slot of a vector sized beforehand, so the results need no lock; t is captured
    // by value because the loop goes on changing it.
    std::vector<std::thread> threads;
    std::vector<int32_t> seen(8);
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 100; ++i) {
                MfGetSystemImageIndex(CString("extra-" + std::to_string(i)), SystemIconKind::File);
            }
            seen[t] = MfGetSystemImageIndex(CString("shared-icon"), SystemIconKind::Drive);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A set drops duplicates, so a size of 1 means that all eight threads were given the same
    // index.
    EXPECT_EQ(std::set<int32_t>(seen.begin(), seen.end()).size(), 1u);
}
