#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/services/QRVKMAShell.h"
#include "tests/support/ImageFixtures.h"

#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>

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

    Result Run(const QString& program, const QStringList& args, int) override
    {
        starts.push_back({program, args, false});
        return answer;
    }
    bool StartDetached(const QString& program, const QStringList& args, QString&) override
    {
        starts.push_back({program, args, true});
        return true;
    }

    std::vector<Start> starts;
    Result answer{true, true, 0, QString()};
};

class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_launcher = std::make_shared<RecordingLauncher>();
        QRVKMALauncher::Install(m_launcher);
        MfSetProgramPrinter("Office-Laser");
    }
    void TearDown() override
    {
        QRVKMALauncher::Install(nullptr);
        MfSetProgramPrinter("");
    }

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
    const QString before = QPrinterInfo::defaultPrinterName();
    const QString pdf = Pdf();
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(pdf), ""));
    ASSERT_EQ(m_launcher->starts.size(), 1u);
    EXPECT_EQ(m_launcher->starts[0].program, QStringLiteral("lp"));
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
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "PRINT", CString::FromQString(picture), ""));
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "printto", CString::FromQString(text), ""));
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(odd), ""));
    ASSERT_EQ(m_launcher->starts.size(), 3u);
    EXPECT_EQ(m_launcher->starts[2].args.mid(2), (QStringList{QStringLiteral("--"), odd}));

    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(blob), ""));
    EXPECT_EQ(m_launcher->starts.size(), 3u);
    EXPECT_EQ(MfGetLastErrorText(),
              "archive.bin cannot be printed: only PDF, picture and text files are sent to the printer.");
}

TEST_F(Shell, FailedPrintReportsWhatLpSaid)
{
    m_launcher->answer = {true, true, 1, QStringLiteral("lp: The printer or class does not exist.")};
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(Pdf()), ""));
    EXPECT_EQ(MfGetLastErrorText(), "lp: The printer or class does not exist.");

    m_launcher->answer = {false, false, -1, QStringLiteral("lp: No such file or directory")};
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(Pdf()), ""));
    EXPECT_EQ(MfGetLastErrorText(), "lp: No such file or directory");
}

TEST_F(Shell, WithoutAnyPrinterNothingIsSent)
{
    if (!QPrinterInfo::defaultPrinterName().isEmpty()) {
        GTEST_SKIP() << "this machine has a default printer";
    }
    MfSetProgramPrinter("");
    EXPECT_EQ(MfGetDefaultPrinter(1), "");
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "print", CString::FromQString(Pdf()), ""));
    EXPECT_TRUE(m_launcher->starts.empty());
    EXPECT_EQ(MfGetLastErrorText(), "No printer is set up.");
}

TEST_F(Shell, OpenStartsProgramsWithTheirArgumentsAndOpensEverythingElse)
{
    const QString program = Write("editor", "#!/bin/sh\nexit 0\n", 0755);
    const QString pdf = Pdf();
    // An executable mode alone (as shares often show every file) makes no document a program.
    const QString marked = Write("marked.pdf", "%PDF-1.4\n%%EOF\n", 0755);

    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "open", CString::FromQString(program),
                                   CString::FromQString("\"" + pdf + "\"")));
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "", CString::FromQString(pdf), "ignored"));
    EXPECT_TRUE(MfShellExecuteVerb(nullptr, "open", CString::FromQString(marked), ""));
    ASSERT_EQ(m_launcher->starts.size(), 3u);
    EXPECT_TRUE(m_launcher->starts[0].detached);
    EXPECT_EQ(m_launcher->starts[0].program, program);
    EXPECT_EQ(m_launcher->starts[0].args, QStringList{pdf});
    EXPECT_EQ(m_launcher->starts[1].program, QStringLiteral("xdg-open"));
    EXPECT_EQ(m_launcher->starts[1].args, QStringList{pdf});
    EXPECT_EQ(m_launcher->starts[2].program, QStringLiteral("xdg-open"));
    EXPECT_EQ(m_launcher->starts[2].args, QStringList{marked});
}

TEST_F(Shell, OpeningWhatIsNotThereStartsNothing)
{
    EXPECT_FALSE(MfShellExecuteVerb(nullptr, "open", CString::FromQString(m_dir.filePath("gone.pdf")), ""));
    EXPECT_TRUE(m_launcher->starts.empty());
    EXPECT_EQ(MfGetLastError(), ENOENT);
}

TEST(ShellVerbs, PrintVerbsIgnoreCase)
{
    EXPECT_TRUE(MfIsPrintVerb("print"));
    EXPECT_TRUE(MfIsPrintVerb("PrintTo"));
    EXPECT_FALSE(MfIsPrintVerb("open"));
    EXPECT_FALSE(MfIsPrintVerb("printer"));
}
