/*
 * Checks how the services print and open files without starting a real program. A recording
 * launcher is installed in place of the real one: it notes the program and arguments and gives a
 * planned answer. Printing must go through lp with the program's own printer. Opening must find
 * the desktop application for the kind of file, from settings the fixture writes itself, and must
 * never run the file.
 */
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/services/QRVKMAShell.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Records every program the services start and answers as planned.
class RecordingLauncher : public QRVKMALauncher
{
public:
    struct Start
    {
        QString program;
        QStringList args;
        bool detached = false;
    };

    // Used by the print cases: the call is noted and the planned answer returned at once, so the
    // timeout or other number passed last has no effect.
    Result Run(const QString& program, const QStringList& args, int) override
    {
        starts.push_back({program, args, false});
        return answer;
    }
    // Used by the open cases. It reports success each time, so a failed open there comes from the
    // service's own decision and not from the launcher.
    bool StartDetached(const QString& program, const QStringList& args, QString&) override
    {
        starts.push_back({program, args, true});
        return true;
    }

    std::vector<Start> starts;
    // By default a print succeeds. A test that needs a failure assigns another answer before its
    // call.
    Result answer{true, true, 0, QString()};
};

class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The test keeps its own share of the launcher, so it can read the recorded starts and
        // change the answer while the services use it.
        m_launcher = std::make_shared<RecordingLauncher>();
        QRVKMALauncher::Install(m_launcher);
        MfSetProgramPrinter("Office-Laser");
    }
    void TearDown() override
    {
        // The launcher and the printer name are kept outside the fixture and would otherwise reach
        // the next test.
        QRVKMALauncher::Install(nullptr);
        MfSetProgramPrinter("");
    }

    // Returns the full path of the new file. The mode is set by chmod after writing, so the umask
    // cannot take bits away. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QString Write(const char* name, const QByteArray& bytes, mode_t mode = 0644)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }
    QString Pdf() { return Write("Invoice 2024.pdf", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"); }

    QTemporaryDir m_dir;
    std::shared_ptr<RecordingLauncher> m_launcher;
};

} // namespace

TEST_F(Shell, PrintingAPdfNamesTheProgramsPrinterAndChangesNoDefault)
{
    // Kept to show that the system's default printer is the same after the print: the printer is
    // named in the arguments only.
    const QString before = QPrinterInfo::defaultPrinterName();
    const QString pdf = Pdf();
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(pdf), ""));
    ASSERT_EQ(m_launcher->starts.size(), 1u);
    EXPECT_EQ(m_launcher->starts[0].program, QStringLiteral("lp"));
    // The "--" ends lp's options, so whatever follows is taken as a file name. The list is
    // compared whole, so an extra argument would fail too.
    EXPECT_EQ(m_launcher->starts[0].args,
              (QStringList{QStringLiteral("-d"), QStringLiteral("Office-Laser"), QStringLiteral("--"), pdf}));
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), before);
    EXPECT_EQ(MfGetDefaultPrinter(1), "Office-Laser");
}

TEST_F(Shell, PicturesAndTextPrintOtherKindsAreRefused)
{
    const QString picture = m_dir.filePath(QStringLiteral("scan.png"));
    ASSERT_TRUE(MfWriteTestPng(picture, MfTestPattern(64, 64, 24)));
    const QString text = Write("notes.txt", "first line\n");
    const QString odd = Write("-dash.txt", "a name that looks like an option\n");
    const QString blob = Write("archive.bin", QByteArray("\x00\x01\x02\x03\xff\xfe", 6));
    // The three calls also vary the verb: capitals and "printto" must print just as "print" does.
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "PRINT", CString::FromQString(picture), ""));
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "printto", CString::FromQString(text), ""));
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(odd), ""));
    ASSERT_EQ(m_launcher->starts.size(), 3u);
    // mid(2) skips "-d" and the printer's name, leaving the end of options and the file.
    EXPECT_EQ(m_launcher->starts[2].args.mid(2), (QStringList{QStringLiteral("--"), odd}));

    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(blob), ""));
    // Still three: the refusal comes before the launcher is asked, not from lp.
    EXPECT_EQ(m_launcher->starts.size(), 3u);
    EXPECT_EQ(MfGetLastErrorText(),
              "archive.bin cannot be printed: only PDF, picture and text files are sent to the printer.");
}

TEST_F(Shell, FailedPrintReportsWhatLpSaid)
{
    // Both answers stand for a failed print, one with the code 1 and one with -1 and both flags
    // false. In either case the text must become the last error word for word.
    m_launcher->answer = {true, true, 1, QStringLiteral("lp: The printer or class does not exist.")};
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(Pdf()), ""));
    EXPECT_EQ(MfGetLastErrorText(), "lp: The printer or class does not exist.");

    m_launcher->answer = {false, false, -1, QStringLiteral("lp: No such file or directory")};
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(Pdf()), ""));
    EXPECT_EQ(MfGetLastErrorText(), "lp: No such file or directory");
}

TEST_F(Shell, WithoutAnyPrinterNothingIsSent)
{
    // On a machine with a default printer the empty name expected below cannot be relied on, so
    // the test is skipped there.
    if (!QPrinterInfo::defaultPrinterName().isEmpty()) {
        GTEST_SKIP() << "this machine has a default printer";
    }
    // Takes back the printer that the fixture set for each test.
    MfSetProgramPrinter("");
    EXPECT_EQ(MfGetDefaultPrinter(1), "");
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(Pdf()), ""));
    EXPECT_TRUE(m_launcher->starts.empty());
    EXPECT_EQ(MfGetLastErrorText(), "No printer is set up.");
}

// The desktop's applications as a user's settings name them: PDF files open in a viewer whose entry
// asks for URLs, pictures in one that asks for paths.
class ShellOpen : public Shell
{
protected:
    void SetUp() override
    {
        // Comes first because it checks the temporary folder, below which everything here is
        // written.
        Shell::SetUp();
        const QString config = m_dir.filePath("config");
        const QString data = m_dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(data + "/applications"));
        // The system's kinds, but none of its applications.
        const QString system = m_dir.filePath("share");
        ASSERT_TRUE(QDir().mkpath(system));
        ASSERT_TRUE(QFile::link("/usr/share/mime", system + "/mime"));
        // Each ScopedEnv must live as long as the test, hence the vector member: as local
        // variables they would put the old values back when this function returns.
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", data));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", system));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", QString()));
        m_viewer = Write("viewer", "#!/bin/sh\nexit 0\n", 0755);
        m_pictures = Write("pictures", "#!/bin/sh\nexit 0\n", 0755);
        // In a desktop entry %U stands for a list of URLs and %f for one file path. arg() fills in
        // only %1, so these codes reach the file as they are.
        Write("data/applications/test-viewer.desktop",
              QString("[Desktop Entry]\nType=Application\nName=Viewer\nExec=%1 --view %U\n")
                  .arg(m_viewer)
                  .toUtf8());
        Write("data/applications/pictures.desktop",
              QString("[Desktop Entry]\nType=Application\nName=Pictures\nExec=%1 %f\n")
                  .arg(m_pictures)
                  .toUtf8());
        // Only PDF and JPEG get an application. Text files have none, which is the case
        // "notes.txt" relies on.
        Write("config/mimeapps.list",
              "[Default Applications]\napplication/pdf=test-viewer.desktop\nimage/jpeg=pictures.desktop\n");
    }
    void TearDown() override
    {
        // Puts the environment back before the base class takes down the rest.
        m_env.clear();
        Shell::TearDown();
    }

    QString m_viewer;
    QString m_pictures;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(ShellOpen, OpenHandsADocumentToTheApplicationOfItsKindAndNeverRunsAFile)
{
    // If it were run, the script would leave a file named after itself with ".ran" added. That
    // file is the proof looked for after each call.
    const QByteArray script = "#!/bin/sh\ntouch \"$0.ran\"\n";
    // A real JPEG is needed because its bytes are later stored under the name "scan", where only
    // the content can tell the kind.
    QImage page(8, 8, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QString jpeg = m_dir.filePath("page.jpg");
    ASSERT_TRUE(page.save(jpeg, "JPG"));
    QFile picture(jpeg);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const QByteArray jpegBytes = picture.readAll();

    const struct
    {
        const char* name;
        QByteArray bytes;
        mode_t mode;
        const char* program; // "viewer", "pictures" or nullptr: nothing starts
        // Chooses the expected arguments: "--view" and a file URL for the viewer, the bare path
        // for the picture program.
        bool asUrl;
    } cases[] = {
        {"Invoice 2024.pdf", "%PDF-1.4\n%%EOF\n", 0644, "viewer", true},
        // A script under a document's name with the execute bit, as uploads and shares carry it.
        {"invoice.pdf", script, 0755, "viewer", true},
        {"Ärger über Rechnung.pdf", "%PDF-1.4\n%%EOF\n", 0755, "viewer", true},
        // A name that tells no kind is read for one.
        {"scan", jpegBytes, 0755, "pictures", false},
        {"editor", script, 0755, nullptr, false},
        {"program",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7) +
             QByteArray(64, '\0'),
         0755, nullptr, false},
        {"setup.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh -c true\n", 0755, nullptr, false},
        {"setup.exe", QByteArray("MZ\x90\x00", 4), 0755, nullptr, false},
        {"run.sh", script, 0644, nullptr, false},
        {"blob", QByteArray("\x01\x02\x03\x04\xfe\xff", 6), 0644, nullptr, false},
        // A kind the desktop names no application for.
        {"notes.txt", "a note\n", 0644, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_launcher->starts.clear();
        const QString file = Write(c.name, c.bytes, c.mode);
        // The parameter string must not reach the application: the argument list checked below has
        // no place for it.
        const BOOL opened = MfShellExecuteVerb(nullptr, "open", CString::FromQString(file), "--ignored");
        EXPECT_FALSE(QFile::exists(file + ".ran"));
        // For these files three things must hold together: the call fails, nothing was started,
        // and there is a text to show the user.
        if (!c.program) {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(m_launcher->starts.empty());
            EXPECT_FALSE(MfGetLastErrorText().IsEmpty());
            continue;
        }
        EXPECT_TRUE(opened) << MfGetLastErrorText().str();
        ASSERT_EQ(m_launcher->starts.size(), 1u);
        EXPECT_TRUE(m_launcher->starts[0].detached);
        // The program must be the one named in the desktop entry, never the document itself, even
        // when the document has the execute bit.
        EXPECT_EQ(m_launcher->starts[0].program, QString(c.program) == "viewer" ? m_viewer : m_pictures);
        const QString argument = c.asUrl ? QUrl::fromLocalFile(file).toString() : file;
        EXPECT_EQ(m_launcher->starts[0].args,
                  c.asUrl ? QStringList({"--view", argument}) : QStringList{argument});
    }
}

TEST_F(Shell, OpeningWhatIsNotThereStartsNothing)
{
    // The file was never written, so the call must stop before choosing an application and leave
    // ENOENT as the reason.
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "open", CString::FromQString(m_dir.filePath("gone.pdf")), ""));
    EXPECT_TRUE(m_launcher->starts.empty());
    EXPECT_EQ(MfGetLastError(), ENOENT);
}

TEST(ShellVerbs, PrintVerbsIgnoreCase)
{
    EXPECT_TRUE(MfIsPrintVerb("print"));
    EXPECT_TRUE(MfIsPrintVerb("PrintTo"));
    EXPECT_FALSE(MfIsPrintVerb("open"));
    // The whole word has to match: "printer" begins with "print" but is no print verb.
    EXPECT_FALSE(MfIsPrintVerb("printer"));
}
