#include "platform/win/PrivateProfile.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TimeBudget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string kUtf8Fits = std::string(253, 'a') + "\xC3\xA9"; // 255 bytes, ends in a 2-byte character
const std::string kUtf8Cut = std::string(254, 'a') + "\xC3\xA9";  // 256 bytes: the character does not fit

// One fixture with every case of the read table; written with LF or with CRLF line ends.
std::string fixtureText(const char* eol)
{
    const std::vector<std::string> lines = {
        "; a comment before any section",
        "Orphan=before any section",
        "[General]",
        "Name = Alpha",
        "name=Beta",
        "Quoted = \"  padded  \"",
        "Single='x'",
        "Half=\"open",
        "Empty =",
        "; inside comment",
        "Bare line without equals",
        "",
        "[general]",
        "Other=only in the second section of that name",
        "",
        "[ Spaced ]",
        "Key=InSpaced",
        "[Long]",
        "Fits=" + kUtf8Fits,
        "Cut=" + kUtf8Cut,
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line + eol;
    }
    return text;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class PrivateProfile : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        writeBytes(Path(), QByteArray::fromStdString(fixtureText(GetParam())));
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("system.ini")); }
    CString File() const { return CString::FromQString(Path()); }
    // Names in the folder other than the settings file: left-over temporary files.
    QStringList Others() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("system.ini"));
        return names;
    }

    QTemporaryDir m_dir;
};

INSTANTIATE_TEST_SUITE_P(LineEnds, PrivateProfile, ::testing::Values("\n", "\r\n"),
                         [](const auto& info) { return std::string(info.param[1] ? "CRLF" : "LF"); });

TEST_P(PrivateProfile, ReadsFollowTheProfileRules)
{
    struct Case
    {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"general", "NAME", "Alpha"},        // case ignored, first match wins
        {"General", "Quoted", "  padded  "}, // one pair of quotes stripped, blanks inside kept
        {"General", "Single", "x"},          // single quotes too
        {"General", "Half", "\"open"},       // an unpaired quote stays
        {"General", "Empty", ""},            // present but empty is not missing
        {"General", "Missing", "UnKnown"},   // missing key
        {"Nosuch", "Name", "UnKnown"},       // missing section
        {"General", "Other", "UnKnown"},     // a second section of the same name is not looked at
        {"General", "Bare line without equals", "UnKnown"},
        {"General", "; inside comment", "UnKnown"},
        {"General", "Orphan", "UnKnown"},       // lines before the first section belong to none
        {"Spaced", "key", "InSpaced"},          // blanks inside the brackets do not count
        {"Long", "Fits", kUtf8Fits},            // 255 bytes fit
        {"Long", "Cut", std::string(254, 'a')}, // the cut backs off to a character boundary
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "UnKnown", 256, File()).str(), c.expected)
            << c.section << "/" << c.key;
    }
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "UnKnown", 256, File() + ".missing"), "UnKnown");
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "UnKnown", 3, File()), "Al");
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "UnKnown", 0, File()), "");
}

TEST_P(PrivateProfile, SectionReadsGiveEveryNonEmptyLineInOrder)
{
    const PrivateProfileSection general = GetPrivateProfileSection("GENERAL", 30000, File());
    const std::vector<CString> expected = {
        "Name=Alpha",  "name=Beta", "Quoted=\"  padded  \"", "Single='x'",
        "Half=\"open", "Empty=",    "; inside comment",      "Bare line without equals"};
    EXPECT_EQ(general.lines, expected);
    EXPECT_FALSE(general.cut);
    EXPECT_TRUE(GetPrivateProfileSection("Nosuch", 30000, File()).lines.empty());

    // Only whole lines come back; the list and its closing NUL must fit the size.
    const PrivateProfileSection cut = GetPrivateProfileSection("General", 23, File());
    EXPECT_EQ(cut.lines, (std::vector<CString>{"Name=Alpha", "name=Beta"}));
    EXPECT_TRUE(cut.cut);
}

TEST_P(PrivateProfile, KeyWritesChangeOneLineAndKeepEveryOther)
{
    const std::string before = fixtureText("\n");
    ASSERT_TRUE(WritePrivateProfileString("GENERAL", "NAME", "Gamma", File()));
    ASSERT_TRUE(WritePrivateProfileString("General", "Added", "new", File()));
    ASSERT_TRUE(WritePrivateProfileString("Fresh", "First", "1", File()));
    ASSERT_TRUE(WritePrivateProfileString("Fresh", "Second", "", File()));

    std::string expected = before;
    expected.replace(expected.find("Name = Alpha"), 12, "Name=Gamma");
    expected.insert(expected.find("\n\n[general]") + 1, "Added=new\n");
    expected += "[Fresh]\nFirst=1\nSecond=\n";
    EXPECT_EQ(readBytes(Path()).toStdString(), expected);
    EXPECT_EQ(GetPrivateProfileString("general", "name", "UnKnown", 256, File()), "Gamma");
    EXPECT_TRUE(Others().isEmpty()) << Others().join(' ').toStdString();
}

TEST_P(PrivateProfile, SectionWritesReplaceOnlyThatSection)
{
    const std::string before = fixtureText("\n");
    ASSERT_TRUE(WritePrivateProfileSection("general", {"A=1", "", "Plain line"}, File()));
    ASSERT_TRUE(WritePrivateProfileSection("List", {"one", "two"}, File()));

    std::string expected = before;
    const size_t from = expected.find("Name = Alpha");
    expected.replace(from, expected.find("\n\n[general]") + 1 - from, "A=1\nPlain line\n");
    expected += "[List]\none\ntwo\n";
    EXPECT_EQ(readBytes(Path()).toStdString(), expected);
    EXPECT_EQ(GetPrivateProfileSection("List", 30000, File()).lines, (std::vector<CString>{"one", "two"}));
}

TEST_P(PrivateProfile, NamesAndTextsThatWouldMakeLinesOfTheirOwnAreRefused)
{
    const QByteArray before = readBytes(Path());
    struct Case
    {
        std::string section, key, value;
    };
    const Case cases[] = {
        {"General", "Name", "x\n[Evil]\nKey=1"},
        {"General", "Name", "x\rKey=1"},
        {"General", "Name", std::string("x\0y", 3)},
        {"General", "Key=1", "x"},
        {"General", "[Evil]", "x"},
        {"General", "; note", "x"},
        {"General", "", "x"},
        {"Gen]eral", "Name", "x"},
        {"General\n[Evil", "Name", "x"},
        {"", "Name", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, File())) << c.key << c.value;
    }
    EXPECT_FALSE(WritePrivateProfileSection("General", {"ok", "[Evil]"}, File()));
    EXPECT_FALSE(WritePrivateProfileSection("General", {"a\nb"}, File()));
    EXPECT_EQ(readBytes(Path()), before);
}

TEST(PrivateProfileFiles, AMissingFileIsMadeAndAnUnwritableOneIsLeftAlone)
{
    QTemporaryDir dir;
    const CString file = CString::FromQString(dir.filePath(QStringLiteral("new.ini")));
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", file));
    EXPECT_EQ(readBytes(file.ToQString()), "[S]\nK=V\n");
    EXPECT_FALSE(
        WritePrivateProfileString("S", "K", "V", CString::FromQString(dir.filePath("no/such/x.ini"))));
    // A folder where the file should be.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", CString::FromQString(dir.filePath("folder.ini"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"new.ini"});
}

// Runs a shell command line as another process would change a settings file; its exit code.
int shell(const QString& command)
{
    QProcess sh;
    sh.start("sh", {"-c", command});
    return sh.waitForFinished(30000) && sh.exitStatus() == QProcess::NormalExit ? sh.exitCode() : -1;
}

TEST(PrivateProfileFiles, ARepeatedReadSeesEveryChangeAnotherProcessMakes)
{
    // A file read before is given again without reading it while its version stands: each change
    // below, made by another process right after a read, must show in the next read.
    struct Case
    {
        const char* what;
        // Run with $F the file; the value of [S] K after it.
        const char* change;
        const char* after;
        // Whether the read before the change comes long after the file was last written.
        bool settledFirst;
    };
    const Case cases[] = {
        {"rewritten in place, same size, at once", "printf '[S]\nK=2\n' > \"$F\"", "2", false},
        {"rewritten in place, same size, later", "printf '[S]\nK=2\n' > \"$F\"", "2", true},
        {"in place with its old times put back",
         "M=$(stat -c %y \"$F\"); printf '[S]\nK=3\n' > \"$F\"; touch -d \"$M\" \"$F\"", "3", true},
        {"replaced by a rename", "printf '[S]\nK=4\n' > \"$F.new\" && mv \"$F.new\" \"$F\"", "4", true},
        {"grown", "printf '[S]\nK=longer\n' > \"$F\"", "longer", true},
        {"emptied", ": > \"$F\"", "def", true},
        {"removed", "rm \"$F\"", "def", true},
        {"made a folder", "rm \"$F\" && mkdir \"$F\"", "def", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QRVKMA.ini"));
        const CString file = CString::FromQString(path);
        ASSERT_TRUE(WritePrivateProfileString("S", "K", "1", file));
        if (c.settledFirst) {
            QThread::msleep(250);
        }
        EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 256, file).str(), "1");
        EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 256, file).str(), "1");
        ASSERT_EQ(shell(QString("F='%1'; %2").arg(path, QString::fromUtf8(c.change))), 0);
        EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 256, file).str(), c.after);
        EXPECT_EQ(GetPrivateProfileSection("S", 4096, file).lines.empty(), std::string(c.after) == "def");
        // Writing back the value read before the change is a change again, not a write of what the
        // file already says.
        if (QFileInfo(path).isDir()) {
            EXPECT_FALSE(WritePrivateProfileString("S", "K", "1", file));
        } else {
            ASSERT_TRUE(WritePrivateProfileString("S", "K", "1", file));
            EXPECT_EQ(readBytes(path), "[S]\nK=1\n");
        }
    }
}

TEST(PrivateProfileFiles, AWriteOfThisProcessIsSeenByItsNextRead)
{
    QTemporaryDir dir;
    const CString file = CString::FromQString(dir.filePath(QStringLiteral("system.ini")));
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "1", file));
    QThread::msleep(250);
    for (const char* value : {"2", "3", "", "a value of another size", "4"}) {
        EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 256, file).str(),
                  GetPrivateProfileString("S", "K", "def", 256, file).str());
        ASSERT_TRUE(WritePrivateProfileString("S", "K", value, file));
        EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 256, file).str(), value);
    }
    ASSERT_TRUE(WritePrivateProfileSection("S", {CString("K=section")}, file));
    EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 256, file).str(), "section");

    // Writing what the file already says leaves the file itself alone; anything else replaces it.
    const auto inode = [&] {
        struct stat st = {};
        return ::stat(file.GetString(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t before = inode();
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "section", file));
    ASSERT_TRUE(WritePrivateProfileSection("S", {CString("K=section")}, file));
    EXPECT_EQ(inode(), before);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "Section", file));
    EXPECT_NE(inode(), before);
    EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 256, file).str(), "Section");
}

// Writes a value too large for the file-size limit it sets itself: the disk is "full".
const HelperRegistration fullDiskWriter("ini-full-disk", [](const QStringList& args) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 2;
    }
    const CString file = CString::FromQString(args.at(0));
    const bool written = WritePrivateProfileString("Big", "Value", std::string(8192, 'x'), file);
    const bool small = WritePrivateProfileString("Small", "Value", "fits", file);
    std::printf("%d %d\n", written, small);
    return 0;
});

TEST(PrivateProfileFiles, AFullDiskLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("env.ini"));
    writeBytes(path, "[Keep]\nThis=that\n");
    HelperProcess helper(QStringLiteral("ini-full-disk"), {path});
    EXPECT_EQ(helper.ReadLine(), "0 1");
    EXPECT_EQ(helper.Wait(), 0);
    EXPECT_EQ(readBytes(path), "[Keep]\nThis=that\n[Small]\nValue=fits\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"env.ini"});
}

// Writes up to count distinct keys into section Keys, one call each, until args[3] milliseconds have
// passed (-1: no limit); prints how many it wrote.
const HelperRegistration keyWriter("ini-key-writer", [](const QStringList& args) {
    const CString file = CString::FromQString(args.at(0));
    const int writer = args.at(1).toInt();
    const int count = args.at(2).toInt();
    const qint64 limitMs = args.at(3).toLongLong();
    QElapsedTimer timer;
    timer.start();
    int failed = 0;
    int written = 0;
    for (; written < count && (limitMs < 0 || timer.elapsed() < limitMs); ++written) {
        const CString key = CString::Formatted("w%dk%d", writer, written);
        failed += !WritePrivateProfileString("Keys", key, CString::Formatted("v%d", written), file);
    }
    std::printf("%d\n", written);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
});

TEST(PrivateProfileFiles, EightWritersAtOnceLoseNoKeyAndReadersNeverSeeAPartialFile)
{
    constexpr int kWriters = 8;
    constexpr int kKeys = 200;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.ini"));
    // The end marker after the growing section shows any read of a cut file.
    writeBytes(path, "[Start]\nfirst=yes\n[Keys]\n\n[End]\nlast=yes\n");
    const CString file = CString::FromQString(path);

    // Every writer stops at the same budget, so all eight race for all of it.
    const TimeBudget budget(10);
    std::vector<std::unique_ptr<HelperProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<HelperProcess>(
            QStringLiteral("ini-key-writer"), QStringList{path, QString::number(w), QString::number(kKeys),
                                                          QString::number(budget.RemainingMs())}));
    }
    size_t seen = 0;
    int reads = 0;
    bool running = true;
    while (running) {
        running = false;
        for (auto& writer : writers) {
            // A zero wait lets QProcess see the end without an event loop.
            writer->Process().waitForFinished(0);
            running = running || writer->Process().state() != QProcess::NotRunning;
        }
        const QByteArray raw = readBytes(path);
        ASSERT_TRUE(raw.startsWith("[Start]\n") && raw.endsWith("[End]\nlast=yes\n")) << raw.size();
        const size_t now = GetPrivateProfileSection("Keys", 1 << 20, file).lines.size();
        ASSERT_GE(now, seen) << "a key went missing";
        seen = now;
        ++reads;
    }
    std::vector<int> written;
    for (auto& writer : writers) {
        written.push_back(writer->ReadLine().toInt());
        EXPECT_EQ(writer->Wait(), 0);
    }
    const int total = std::accumulate(written.begin(), written.end(), 0);
    budget.Report("keys written", total, kWriters * kKeys);
    EXPECT_GT(reads, 1);
    const PrivateProfileSection keys = GetPrivateProfileSection("Keys", 1 << 20, file);
    EXPECT_EQ(keys.lines.size(), static_cast<size_t>(total));
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_GT(written[w], 0) << "writer " << w;
        const int last = written[w] - 1;
        EXPECT_EQ(GetPrivateProfileString("Keys", CString::Formatted("w%dk%d", w, last), "", 256, file),
                  CString::Formatted("v%d", last));
    }
    // An independent parser agrees: one section each, no key twice, every key written there.
    QProcess python;
    python.start(MfPython(),
                 {"-c",
                  "import configparser,sys\np=configparser.ConfigParser(strict=True,interpolation=None)\n"
                  "p.read(sys.argv[1])\nprint(len(p['Keys']), p['End']['last'])",
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray::number(total) + " yes")
        << python.readAllStandardError().data();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shared.ini"});
}

} // namespace
