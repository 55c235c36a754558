/*
 * Checks the file helpers against a real folder: wildcard matching, listing, attributes, moves,
 * copies, writes in place, temporary names and tree walks. Each fixture test builds its files in a
 * fresh temporary folder, calls a helper, then compares the returned errno value, the content and
 * the remaining names, so a leftover temporary file fails the test too. Conditions that would
 * disturb the test process, a file size limit and a concurrent writer, run in helper processes
 * registered by name; a test starts one, reads a line of its output and waits for its exit code.
 * Moves between file systems use /dev/shm as the second one.
 */
#include "platform/win/PosixFile.h"
#include "platform/mfc/CException.h"
#include "platform/win/ReplacingFile.h"
#include "tests/support/HelperProcess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PosixFileTree : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths below
    // an invalid folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string path(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }

    static void write(const std::string& file, const std::string& content)
    {
        // An existing file is emptied first. The stream closes on return, so the content is handed
        // to the system before the next statement of a test.
        std::ofstream out(file, std::ios::binary);
        out << content;
    }
    static std::string read(const std::string& file)
    {
        // A file that cannot be opened reads as an empty string, so tests that care about presence
        // ask exists() or names() as well.
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static bool exists(const std::string& file)
    {
        struct stat st = {};
        // lstat looks at the entry itself, so a link whose target is missing still counts as
        // existing.
        return ::lstat(file.c_str(), &st) == 0;
    }
    // Names in the folder, leftovers of temporary files included.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        // Hidden is needed because temporary names start with a dot, such as ".~scan.tif.a1B2c3".
        // Sorting by name lets tests compare the result with a literal list.
        for (const QString& name :
             QDir(m_dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            found.push_back(name.toStdString());
        }
        return found;
    }

    // Deletes the folder with its contents when the fixture is destroyed, which happens after each
    // test.
    QTemporaryDir m_dir;
};

// A file size limit stands in for a full disk: writes past 4 KiB fail with EFBIG.
void limitFileSize()
{
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
    // returns the error instead and the helper lives to report it.
    std::signal(SIGXFSZ, SIG_IGN);
    // Sets the soft and the hard limit alike. They hold for the whole process, and an unprivileged
    // process cannot raise the hard one again, so this is called in helper processes and not in
    // the test process.
    const struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Prints the error as a line and exits with 0, so the test can tell a refused write from a helper
// that crashed. Output through a pipe is not subject to the file size limit.
HelperRegistration writeUnderSizeLimit("write-under-size-limit", [](const QStringList& args) {
    limitFileSize();
    // Writes 1048576 bytes, 256 times the limit, so the failure comes after part of the content
    // may already be on disk.
    const int error =
        MfWriteFileReplacing(args.value(0).toLocal8Bit().constData(), std::string(1 << 20, 'n'));
    std::printf("%d\n", error);
    return 0;
});

// Takes source and target as its two arguments. The test creates the source before starting this
// process, so the limit strikes the copy being written and not the preparation.
HelperRegistration moveUnderSizeLimit("move-under-size-limit", [](const QStringList& args) {
    limitFileSize();
    std::printf("%d\n", MfMoveNoReplace(args.value(0).toLocal8Bit().constData(),
                                        args.value(1).toLocal8Bit().constData()));
    return 0;
});

// Appends a byte to args[0] every millisecond until its input closes: a writer the mover cannot see.
HelperRegistration keepAppending("keep-appending", [](const QStringList& args) {
    // O_APPEND puts each byte at the current end. Without O_CREAT a missing source is an error and
    // gives exit code 2 rather than a new file.
    const int fd = ::open(args.value(0).toLocal8Bit().constData(), O_WRONLY | O_APPEND);
    if (fd < 0) {
        return 2;
    }
    ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    // Tells the test that the file is open. Output to a pipe is buffered in full, so without the
    // flush the line would stay here while the loop runs and the test would wait for it.
    std::printf("writing\n");
    std::fflush(stdout);
    for (;;) {
        char c;
        // Input is non-blocking: EAGAIN means it is open but empty, so appending goes on; 0 means
        // the test closed its end, which stops the loop. A byte that does arrive is ignored.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            break;
        }
        // A failed append ends with 3, which the test sees in Wait(), so a writer that gave up
        // early cannot pass for one that kept writing.
        if (::write(fd, "a", 1) != 1) {
            return 3;
        }
        ::usleep(1000);
    }
    ::close(fd);
    return 0;
});

// The other file system of a move test, or empty when other lies on the same one as here.
QString otherFileSystem(const QTemporaryDir& other, const QTemporaryDir& here)
{
    struct stat a = {};
    struct stat b = {};
    ::stat(other.path().toLocal8Bit().constData(), &a);
    ::stat(here.path().toLocal8Bit().constData(), &b);
    // Equal device numbers mean a rename between the folders would work and the copying path would
    // not be exercised; callers then skip that part.
    return a.st_dev == b.st_dev ? QString() : other.path();
}

} // namespace

// The table fixes these rules: "*.*" also takes names without a dot, case is ignored beyond ASCII
// too, "?" stands for exactly one character and not one byte, and brackets are literal. "*ca*t"
// against "scattered.cat" needs a second try: after "ca" the first "t" leaves "tered.cat" over, so
// the second star must stretch to "ttered.ca" before the last "t" fits.
TEST(Wildcard, MatchesLikeTheFileSearch)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", ".hidden", true},
        {"*.*", "a.b.c", true},
        {"*", "anything", true},
        {"*.tif", "scan.TIF", true},
        {"*.tif", "scan.tiff", false},
        {"*.TIF", "a.tif.bak", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a日c", true},
        {"[ab].txt", "[ab].txt", true},
        {"[ab].txt", "a.txt", false},
        {"*ca*t", "scattered.cat", true},
        {"ZYV*.tmp", "zyv0001.TMP", true},
        {"", "", true},
        {"x", "", false},
        {"**", "", true},
        {"Ä*", "ä1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfMatchWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST_F(PosixFileTree, ListingIsSortedFilteredAndCarriesAttributes)
{
    for (const char* name : {"b.TXT", "B.txt", "a.txt", ".hidden", "c.pdf", "noext"}) {
        write(path(name), "x");
    }
    ASSERT_EQ(::mkdir(path("folder.d").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path("c.pdf").c_str(), 0444), 0);
    // Link targets are relative and resolve in the folder of the link. "missing" is not created,
    // so the second link dangles.
    ASSERT_EQ(::symlink("folder.d", path("link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", path("dangling").c_str()), 0);

    std::vector<std::string> all;
    for (const FindFileEntry& e : MfFindFiles(CString(path("*.*")))) {
        all.push_back(e.name.str());
    }
    // Order ignores case first: plain byte order would put "B.txt" before "a.txt". Between names
    // equal but for case, byte order decides, so "B.txt" precedes "b.TXT".
    const std::vector<std::string> expected{".hidden",  "a.txt",    "B.txt", "b.TXT", "c.pdf",
                                            "dangling", "folder.d", "link",  "noext"};
    EXPECT_EQ(all, expected);

    std::vector<std::string> texts;
    for (const FindFileEntry& e : MfFindFiles(CString(path("*.txt")))) {
        texts.push_back(e.name.str());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a.txt", "B.txt", "b.TXT"}));

    struct Case
    {
        const char* name;
        uint32_t attributes;
        bool symlink;
    };
    // A link carries the attributes of its target plus the symlink flag, so "link" counts as a
    // directory. With no target to look at, "dangling" falls back to FILE_ATTRIBUTE_NORMAL. Hidden
    // follows from the leading dot, read-only from mode 0444.
    const Case cases[] = {
        {"a.txt", FILE_ATTRIBUTE_ARCHIVE, false},
        {".hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, false},
        {"c.pdf", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, false},
        {"folder.d", FILE_ATTRIBUTE_DIRECTORY, false},
        {"link", FILE_ATTRIBUTE_DIRECTORY, true},
        {"dangling", FILE_ATTRIBUTE_NORMAL, true},
    };
    for (const Case& c : cases) {
        // A pattern without wildcards finds just the entry of that name, and the listing has to
        // agree with the single query by MfGetFileAttributes.
        const auto found = MfFindFiles(CString(path(c.name)));
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].attributes, c.attributes) << c.name;
        EXPECT_EQ(found[0].symlink, c.symlink) << c.name;
        EXPECT_EQ(MfGetFileAttributes(path(c.name).c_str()), c.attributes) << c.name;
    }
    EXPECT_EQ(MfGetFileAttributes(path("nothing").c_str()), INVALID_FILE_ATTRIBUTES);
    // A folder that is not there gives an empty result, not an exception, and "." is not reported
    // as an entry.
    EXPECT_TRUE(MfFindFiles(CString(path("nothing/*.*"))).empty());
    EXPECT_TRUE(MfFindFiles(CString(path("."))).empty());
}

TEST_F(PosixFileTree, NotThereAnswersAsALookAtEachPathWouldWhetherTheFolderIsListedOrNot)
{
    std::vector<CString> present;
    for (int i = 0; i < 40; ++i) {
        present.emplace_back("scan-" + std::to_string(i) + ".tif");
    }
    // The last name holds the byte 0xff, which is not valid UTF-8: names have to be compared as
    // bytes, since a conversion to text and back would lose it.
    present.insert(present.end(), {"folder.d", "link", "dangling", "Scan.TIF", "odd \xff name"});
    for (const CString& name : present) {
        if (name != "folder.d" && name != "link" && name != "dangling") {
            write(path(name.str()), "x");
        }
    }
    ASSERT_EQ(::mkdir(path("folder.d").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("folder.d", path("link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", path("dangling").c_str()), 0);
    write(path("folder.d/inner"), "x");

    std::vector<CString> many = present;
    // These are near misses: one number too far, other case, a trailing space. With them the list
    // has 45 + 5 = 50 names.
    many.insert(many.end(), {"scan-40.tif", "scan.tif", "SCAN-1.TIF", "scan-1.tif ", "gone"});
    // The last eight are "dangling", "Scan.TIF" and the odd name, which are there, and the five
    // that are not, so both answers occur in the short list.
    const std::vector<CString> few(many.end() - 8, many.end());
    std::vector<CString> odd = few;
    // No listing of the folder can answer these: they lead into a subfolder, through a link or
    // below a plain file, or name the folder itself. An empty name makes path() end in "/", which
    // exists.
    odd.insert(odd.end(), {"folder.d/inner", "folder.d/none", "Scan.TIF/x", "", ".", "..", "link/inner"});
    const CString folder(m_dir.path().toStdString());
    // Many names of a small folder are answered by its listing, few or odd ones by a look at each.
    const std::vector<CString>* const asked[] = {&many, &few, &odd};
    for (const std::vector<CString>* names : asked) {
        const std::vector<bool> gone = MfAreNotThere(folder, *names);
        ASSERT_EQ(gone.size(), names->size());
        for (std::size_t i = 0; i < names->size(); ++i) {
            // The expected answer comes from lstat on each path, not from a fixed table. A
            // dangling link therefore counts as there, and the case of names is judged as the file
            // system does.
            EXPECT_EQ(gone[i], !exists(path((*names)[i].str())))
                << (*names)[i].str() << " of " << names->size();
        }
    }
    // Nothing is in a folder that is not there, or in a file.
    for (const std::string& missing : {path("nothing"), path("Scan.TIF")}) {
        EXPECT_EQ(MfAreNotThere(CString(missing), many), std::vector<bool>(many.size(), true)) << missing;
    }
}

TEST_F(PosixFileTree, RenameAndMoveNeverReplace)
{
    write(path("from"), "source");
    write(path("to"), "target");
    // Both calls report the taken name by EEXIST, and the reads below show that neither file was
    // touched.
    EXPECT_EQ(MfRenameNoReplace(path("from").c_str(), path("to").c_str()), EEXIST);
    EXPECT_EQ(MfMoveNoReplace(path("from").c_str(), path("to").c_str()), EEXIST);
    EXPECT_EQ(read(path("from")), "source");
    EXPECT_EQ(read(path("to")), "target");

    ASSERT_EQ(::mkdir(path("dir").c_str(), 0755), 0);
    // A folder is refused on a taken name just like a file. Within one file system it moves with
    // its contents, as "dir2/moved" shows further down.
    EXPECT_EQ(MfMoveNoReplace(path("dir").c_str(), path("to").c_str()), EEXIST);
    EXPECT_EQ(MfMoveNoReplace(path("from").c_str(), path("dir/moved").c_str()), 0);
    EXPECT_EQ(read(path("dir/moved")), "source");
    EXPECT_FALSE(exists(path("from")));
    EXPECT_EQ(MfMoveNoReplace(path("dir").c_str(), path("dir2").c_str()), 0);
    EXPECT_EQ(read(path("dir2/moved")), "source");
    EXPECT_EQ(MfMoveNoReplace(path("gone").c_str(), path("x").c_str()), ENOENT);
}

TEST_F(PosixFileTree, MoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    QTemporaryDir shm("/dev/shm/qrvk-move-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    struct stat a = {};
    struct stat b = {};
    ::stat(shm.path().toLocal8Bit().constData(), &a);
    ::stat(m_dir.path().toLocal8Bit().constData(), &b);
    if (a.st_dev == b.st_dev) {
        GTEST_SKIP() << "/dev/shm is on the same file system here";
    }
    const std::string source = shm.path().toStdString() + "/scan.tif";
    write(source, std::string(300000, 's'));
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    // The first entry is the access time, the second the modification time, here 1234567890.5
    // seconds. Set after the write, which would otherwise renew it, and checked on the moved file
    // down to the nanosecond field.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    EXPECT_EQ(MfMoveNoReplace(source.c_str(), path("scan.tif").c_str()), 0);
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(read(path("scan.tif")), std::string(300000, 's'));
    struct stat moved = {};
    ASSERT_EQ(::stat(path("scan.tif").c_str(), &moved), 0);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(moved.st_mtim.tv_nsec, 500000000);
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    // A single name proves that the temporary file used for the copy is gone as well.
    EXPECT_EQ(names(), std::vector<std::string>{"scan.tif"});

    // Onto an existing file: refused before anything is copied, the source stays.
    write(source, "second");
    EXPECT_EQ(MfMoveNoReplace(source.c_str(), path("scan.tif").c_str()), EEXIST);
    EXPECT_EQ(read(source), "second");
    EXPECT_EQ(read(path("scan.tif")).size(), 300000u);

    // A copy that fails half-way (the disk full) leaves the source and no target.
    const std::string large = shm.path().toStdString() + "/large.pdf";
    write(large, std::string(1 << 20, 'p'));
    // The helper gets 4096 bytes into a 1048576 byte copy at most, so EFBIG arrives with the
    // source still complete. The exit code of 0 confirms that it ran to its end.
    HelperProcess full("move-under-size-limit",
                       {QString::fromStdString(large), QString::fromStdString(path("large.pdf"))});
    EXPECT_EQ(full.ReadLine().toInt(), EFBIG);
    EXPECT_EQ(full.Wait(), 0);
    EXPECT_EQ(read(large).size(), size_t{1} << 20);
    EXPECT_EQ(names(), std::vector<std::string>{"scan.tif"});
    EXPECT_EQ(MfMoveNoReplace(large.c_str(), path("nofolder/large.pdf").c_str()), ENOENT);
    EXPECT_TRUE(exists(large));

    // A folder does not move across file systems, and stays where it is.
    const std::string folder = shm.path().toStdString() + "/folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // EXDEV is the error a plain rename gives here; it is passed on, as only files are copied
    // across.
    EXPECT_EQ(MfMoveNoReplace(folder.c_str(), path("folder").c_str()), EXDEV);
    EXPECT_TRUE(exists(folder));
}

// A source written while it is copied to another file system is not the whole document: the copy
// is discarded and the source stays, whole, for a later move.
TEST_F(PosixFileTree, MoveAcrossFileSystemsLeavesASourceStillBeingWritten)
{
    QTemporaryDir shm("/dev/shm/qrvk-move-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    if (otherFileSystem(shm, m_dir).isEmpty()) {
        GTEST_SKIP() << "/dev/shm is on the same file system here";
    }
    const std::string source = shm.path().toStdString() + "/growing.tif";
    // 32 MiB take long enough to copy that an append made every millisecond falls into the copy.
    write(source, std::string(32 << 20, 'g'));
    HelperProcess writer("keep-appending", {QString::fromStdString(source)});
    // Waiting for the line makes sure the writer has the file open before the first move;
    // otherwise that move could succeed.
    ASSERT_EQ(writer.ReadLine(), "writing");
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(MfMoveNoReplace(source.c_str(), path("growing.tif").c_str()), EAGAIN) << attempt;
        EXPECT_TRUE(exists(source));
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(names().empty()) << names().front();
    }
    // Closing the helper's input makes its read return 0. Its exit has to be awaited before the
    // source is read, or the content compared below could still grow.
    writer.Process().closeWriteChannel();
    ASSERT_EQ(writer.Wait(), 0);
    const std::string whole = read(source);
    ASSERT_GT(whole.size(), size_t{32} << 20);
    EXPECT_EQ(MfMoveNoReplace(source.c_str(), path("growing.tif").c_str()), 0);
    EXPECT_FALSE(exists(source));
    // Compared inside EXPECT_TRUE so that a mismatch does not print more than 32 MiB.
    EXPECT_TRUE(read(path("growing.tif")) == whole);
}

// Temporary and numbered names beside a file fit wherever its own name fits.
TEST_F(PosixFileTree, NamesMadeBesideAFileFitWhereverItsNameFits)
{
    struct Case
    {
        std::string head;
        std::string tail;
        std::string expected;
    };
    // 126 characters of two bytes each make 252 bytes.
    std::string eAcute;
    for (int i = 0; i < 126; ++i) {
        eAcute += "\xc3\xa9";
    }
    // A name may have 255 bytes, the folder part not counted. 251 + 4 for ".tmp" just fits; 252 +
    // 4 is 256, so one byte of the head goes; 255 + 6 for ".1.tmp" leaves 249. With two-byte
    // characters a room of 249 gives 248, and one of 251 gives 250.
    const Case cases[] = {
        {"/f/scan.pdf", ".tmp", "/f/scan.pdf.tmp"},
        {"scan", ".1.pdf", "scan.1.pdf"},
        {"/f/" + std::string(251, 'n'), ".tmp", "/f/" + std::string(251, 'n') + ".tmp"},
        {"/f/" + std::string(252, 'n'), ".tmp", "/f/" + std::string(251, 'n') + ".tmp"},
        {"/f/" + std::string(255, 'n'), ".1.tmp", "/f/" + std::string(249, 'n') + ".1.tmp"},
        // A cut never ends inside a character: 252 bytes of two-byte characters keep 248 or 250.
        {"/f/" + eAcute, ".1.pdf", "/f/" + eAcute.substr(0, 248) + ".1.pdf"},
        {"/f/" + eAcute, ".tmp", "/f/" + eAcute.substr(0, 250) + ".tmp"},
        // A tail that leaves no room changes nothing.
        {"/f/a", std::string(255, 't'), "/f/a" + std::string(255, 't')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfFitNameTail(CString(c.head), c.tail).str(), c.expected) << c.head.size() << c.tail;
    }

    QTemporaryDir shm("/dev/shm/qrvk-move-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    const bool across = !otherFileSystem(shm, m_dir).isEmpty();
    // A temporary name adds nine bytes: ".~" in front, then a dot and six characters. 246 + 9 =
    // 255 still fits, while 247 is the first length at which the name has to be shortened.
    for (const size_t length : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{246}, size_t{247},
                                size_t{250}, size_t{254}, size_t{255}}) {
        // Only the last character differs, so a cut that reached the final name instead of the
        // temporary one would show at once.
        const std::string name = std::string(length - 1, 'l') + "x";
        // Written in place through a temporary file beside it.
        EXPECT_EQ(MfWriteFileReplacing(path(name).c_str(), "replaced"), 0) << length;
        EXPECT_EQ(read(path(name)), "replaced");
        ASSERT_EQ(::unlink(path(name).c_str()), 0);
        if (across) {
            const std::string source = shm.path().toStdString() + "/" + name;
            write(source, "moved");
            EXPECT_EQ(MfMoveNoReplace(source.c_str(), path(name).c_str()), 0) << length;
            EXPECT_EQ(read(path(name)), "moved");
            ASSERT_EQ(::unlink(path(name).c_str()), 0);
        }
        EXPECT_TRUE(names().empty()) << length;
    }
    EXPECT_TRUE(ReplacingFile::MfIsTemporaryName(".~scan.tif.a1B2c3"));
    // In turn these lack the ending, lack the leading ".~", have five characters instead of six,
    // contain a character that is neither letter nor digit, and have no file name between the
    // marks.
    for (const char* other :
         {".~scan.tif", "scan.tif.a1B2c3", ".~scan.tif.a1B2c", ".~scan.tif.a1B2c-", ".~.abc"}) {
        EXPECT_FALSE(ReplacingFile::MfIsTemporaryName(other)) << other;
    }
}

TEST_F(PosixFileTree, CopyKeepsModeAndTimeAndPublishesWhole)
{
    write(path("a"), "alpha");
    ASSERT_EQ(::chmod(path("a").c_str(), 0604), 0);
    const struct timespec times[2] = {{1000, 0}, {1600000000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("a").c_str(), times, 0), 0);
    write(path("b"), "beta");

    // With true as the last argument a taken target is refused; with false it is replaced, and "b"
    // then takes over mode and time of the source along with its content.
    EXPECT_EQ(MfCopyKeepingTimes(path("a").c_str(), path("b").c_str(), true), EEXIST);
    EXPECT_EQ(read(path("b")), "beta");
    EXPECT_EQ(MfCopyKeepingTimes(path("a").c_str(), path("c").c_str(), true), 0);
    EXPECT_EQ(MfCopyKeepingTimes(path("a").c_str(), path("b").c_str(), false), 0);
    for (const char* name : {"b", "c"}) {
        struct stat st = {};
        ASSERT_EQ(::stat(path(name).c_str(), &st), 0);
        EXPECT_EQ(read(path(name)), "alpha");
        EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
        EXPECT_EQ(st.st_mtim.tv_sec, 1600000000) << name;
        EXPECT_EQ(st.st_mtim.tv_nsec, 123) << name;
    }
    write(path("protected"), "keep");
    ASSERT_EQ(::chmod(path("protected").c_str(), 0444), 0);
    // Mode 0444 on the target is respected even when replacing is allowed and the folder itself is
    // writable.
    EXPECT_EQ(MfCopyKeepingTimes(path("a").c_str(), path("protected").c_str(), false), EACCES);
    EXPECT_EQ(read(path("protected")), "keep");
    ASSERT_EQ(::unlink(path("protected").c_str()), 0);
    EXPECT_EQ(MfCopyKeepingTimes(path("missing").c_str(), path("d").c_str(), false), ENOENT);
    EXPECT_EQ(MfCopyKeepingTimes(m_dir.path().toLocal8Bit().constData(), path("d").c_str(), false), EISDIR);
    EXPECT_EQ(MfCopyKeepingTimes(path("a").c_str(), path("nofolder/d").c_str(), false), ENOENT);
    // "d" is absent, so the three failed copies above left neither a target nor a temporary file.
    // "protected" was unlinked before to keep this list short.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
}

// The temporary file of a write in place is known by its name, and only one that no writer holds
// and that is old enough is removed: a writer's is held from creation until after its rename,
// Sync's closing the file included.
TEST_F(PosixFileTree, OnlyAnAbandonedTemporaryFileIsRemoved)
{
    struct
    {
        const char* name;
        bool temporary;
    } names[] = {
        {".~scan 1.tif.a1B2c3", true}, {".~x.aaaaaa", true},          {".~x.aaaaa", false},
        {".~.aaaaaa", false},          {".~lock.report.odt#", false}, {"~scan.tif.a1B2c3", false},
        {".~notes.txt", false},        {".~x.aaaaa-", false},         {"", false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(ReplacingFile::IsTemporaryName(n.name), n.temporary) << n.name;
    }
    const auto age = [&](const CString& file) {
        // Sets both times ten minutes back. AT_SYMLINK_NOFOLLOW ages a link itself; otherwise the
        // call on the link below would change joined.tif.
        struct timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.GetString(), old, AT_SYMLINK_NOFOLLOW), 0);
    };
    {
        ReplacingFile writing(CString(path("joined.tif")));
        writing.Write("pages", 5);
        const CString temporary = writing.TempPath();
        EXPECT_FALSE(ReplacingFile::RemoveIfAbandoned(temporary)) << "too young";
        // Comes after the write, which sets a new modification time. Once the file is old enough,
        // being held by its writer is the only reason left to refuse.
        age(temporary);
        EXPECT_FALSE(ReplacingFile::RemoveIfAbandoned(temporary)) << "held by its writer";
        writing.Sync();
        // Aged again in case Sync renewed the time, so that the refusal below rests on the hold
        // and not on age.
        age(temporary);
        EXPECT_FALSE(ReplacingFile::RemoveIfAbandoned(temporary)) << "held after Sync";
        writing.Commit();
    }
    EXPECT_EQ(read(path("joined.tif")), "pages");
    // Left by a writer that is gone: a file of the name that nothing holds.
    write(path(".~joined.tif.Zz9Yy8"), "half");
    // Nothing holds this file, yet it is refused while young; the same call succeeds after age().
    EXPECT_FALSE(ReplacingFile::RemoveIfAbandoned(CString(path(".~joined.tif.Zz9Yy8"))));
    age(CString(path(".~joined.tif.Zz9Yy8")));
    // Name and age of this link both qualify, so it has to be refused for being a link. The read
    // at the end shows that its target survived.
    ASSERT_EQ(::symlink(path("joined.tif").c_str(), path(".~link.tif.Zz9Yy8").c_str()), 0);
    age(CString(path(".~link.tif.Zz9Yy8")));
    EXPECT_TRUE(ReplacingFile::RemoveIfAbandoned(CString(path(".~joined.tif.Zz9Yy8"))));
    EXPECT_FALSE(ReplacingFile::RemoveIfAbandoned(CString(path(".~link.tif.Zz9Yy8"))))
        << "a link is no temporary";
    EXPECT_EQ(read(path("joined.tif")), "pages");
}

TEST_F(PosixFileTree, ReplacingWriteKeepsTheOldFileOnFailure)
{
    write(path("settings.ini"), "old");
    ASSERT_EQ(::chmod(path("settings.ini").c_str(), 0600), 0);
    EXPECT_EQ(MfWriteFileReplacing(path("settings.ini").c_str(), "new"), 0);
    EXPECT_EQ(read(path("settings.ini")), "new");
    struct stat st = {};
    ASSERT_EQ(::stat(path("settings.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    HelperProcess full("write-under-size-limit", {QString::fromStdString(path("settings.ini"))});
    EXPECT_EQ(full.ReadLine().toInt(), EFBIG);
    EXPECT_EQ(full.Wait(), 0);
    EXPECT_EQ(read(path("settings.ini")), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"settings.ini"});

    // Uncommitted: nothing published, nothing left over.
    {
        // The destructor runs at the end of the block without a Commit and removes the temporary
        // file.
        ReplacingFile file(CString(path("fresh")));
        file.Write("abc", 3);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"settings.ini"});
    {
        ReplacingFile file(CString(path("settings.ini")));
        file.Write("abc", 3);
        // With false a taken name makes Commit throw instead of replacing the file; Commit(true)
        // further down replaces the same file.
        EXPECT_THROW(file.Commit(false), CFileException);
    }
    EXPECT_EQ(read(path("settings.ini")), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"settings.ini"});
    // Synced ahead and dropped: still nothing published; synced ahead and committed later: the
    // content under the name with the replaced file's mode.
    {
        ReplacingFile file(CString(path("settings.ini")));
        file.Write("ahead", 5);
        file.Sync();
        EXPECT_EQ(read(path("settings.ini")), "new");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"settings.ini"});
    {
        ReplacingFile file(CString(path("settings.ini")));
        file.Write("ahead", 5);
        file.Sync();
        file.Commit(true);
    }
    EXPECT_EQ(read(path("settings.ini")), "ahead");
    ASSERT_EQ(::stat(path("settings.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"settings.ini"});
    // The constructor itself throws when the folder is missing, so the error appears before any
    // content is written.
    EXPECT_THROW(ReplacingFile(CString(path("nofolder/x"))), CFileException);
}

TEST_F(PosixFileTree, WalkVisitsEachFolderOnceAndEndsOnLinkLoops)
{
    ASSERT_EQ(::mkdir(path("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("a/b").c_str(), 0755), 0);
    write(path("a/b/doc.tif"), "x");
    write(path("top.pdf"), "x");
    // Three loops: "up" leads from a/b back to a, "root" leads from a to the top of the walk, and
    // "self" points at itself and cannot be resolved at all.
    ASSERT_EQ(::symlink("..", path("a/b/up").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.path().toLocal8Bit().constData(), path("a/root").c_str()), 0);
    ASSERT_EQ(::symlink("self", path("self").c_str()), 0);

    std::vector<std::string> seen;
    const size_t prefix = m_dir.path().size() + 1;
    MfWalkTree(CString(m_dir.path().toStdString()), [&](const CString& p, const FindFileEntry&) {
        seen.push_back(p.str().substr(prefix));
        // Returning false ends the walk. A walk that followed the loops would stop after 100
        // entries and fail the comparison instead of running on.
        return seen.size() < 100;
    });
    // Each folder comes before its contents. The links "a/b/up" and "a/root" are reported as
    // entries, but nothing is listed below them, as the folders they lead to are already part of
    // the walk.
    const std::vector<std::string> expected{"a", "a/b", "a/b/doc.tif", "a/b/up", "a/root", "self", "top.pdf"};
    EXPECT_EQ(seen, expected);

    int visits = 0;
    MfWalkTree(CString(m_dir.path().toStdString()),
               [&](const CString&, const FindFileEntry&) { return ++visits < 2; });
    // The second call returns false, as 2 < 2 does not hold, and no third entry may follow, not
    // even from an outer folder.
    EXPECT_EQ(visits, 2);
}
