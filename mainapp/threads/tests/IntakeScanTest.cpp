// One scan of the intake folder at a time, called directly: what is taken, under which name, what
// stays, and what the user hears of a file that cannot be moved.
#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"
#include "mainapp/threads/tests/IntakeFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/HelperProcess.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kDone = QRVKMADataAriseMonitorThread::kScanDone;

// Creates the file args[0] exclusively with the text "theirs", as another program taking the name.
const HelperRegistration takeNameHelper("intake-take-name", [](const QStringList& args) {
    // O_EXCL makes the open fail when the name already exists, so exit code 2 tells that the name
    // was not free to take, and 3 that the text was not fully written.
    const int fd = ::open(args.value(0).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return 2;
    }
    const bool written = ::write(fd, "theirs", 6) == 6;
    ::close(fd);
    return written ? 0 : 3;
});

// A scan whose chosen name is taken by another process just before the move, every time.
class RacedIntake : public QRVKMADataAriseMonitorThread
{
public:
    RacedIntake() : QRVKMADataAriseMonitorThread(nullptr, 0) {}
    int raced = 0;

protected:
    // Runs once the scan has settled on a target name but before it moves the file. Waiting for
    // the helper here guarantees that the name is taken by the time the move goes on.
    void mfBeforeMove(const CString&, const CString& target) override
    {
        // Just the first call takes the name; later calls only count, so a second scan with the
        // same object can succeed.
        if (raced++ == 0) {
            HelperProcess helper("intake-take-name", {target.ToQString()});
            EXPECT_EQ(helper.Wait(), 0);
        }
    }
};

using IntakeScan = IntakeFixture;

} // namespace

TEST_F(IntakeScan, TakesDocumentsAndLeavesWhatIsNoDocumentOrNotOurs)
{
    const QString control = QString("fold") + QRVKDIDirSpace::MMINIFILE_EXT;
    Write(m_intake + "scan.tif", "page one");
    Write(m_intake + "report.pdf", "pdf bytes");
    Write(m_intake + "readonly.tif", "kept");
    // A rename needs write permission on the folder, not on the file, so it takes a check of the
    // file's own permissions to keep this one back.
    QFile::setPermissions(m_intake + "readonly.tif", QFile::ReadOwner | QFile::ReadGroup);
    Write(m_intake + ".hidden.tif", "kept");
    // The unfinished uploads have an extension that * would match, so they stay because of their
    // .tmp ending and not for want of a rule.
    Write(m_intake + "upload.pdf.tmp", "half an upload");
    Write(m_intake + "upload.pdf.2.tmp", "another half");
    Write(m_intake + control, "[x]");
    Write(m_intake + "noext", "taken by *");
    QDir(m_intake).mkdir("folder.tif");
    Write(m_tree.Root().ToQString() + "outside.tif", "not in the intake");
    // The link leads to an ordinary document outside the intake folder. Neither the link nor the
    // document behind it may move, which is why both are checked below.
    QFile::link(m_tree.Root().ToQString() + "outside.tif", m_intake + "link.tif");

    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);

    // The lists are compared in order, so the expected names have to stand in the order in which
    // Names returns them.
    EXPECT_EQ(Names(m_managed), QStringList({"noext", "report.pdf", "scan.tif"}));
    EXPECT_EQ(Read(m_managed + "noext"), "taken by *");
    EXPECT_EQ(Read(m_managed + "scan.tif"), "page one");
    EXPECT_EQ(Read(m_managed + "report.pdf"), "pdf bytes");
    EXPECT_EQ(Names(m_intake), QStringList({".hidden.tif", control, "folder.tif", "link.tif", "readonly.tif",
                                            "upload.pdf.2.tmp", "upload.pdf.tmp"}));
    EXPECT_EQ(Read(m_tree.Root().ToQString() + "outside.tif"), "not in the intake");
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("; ").toStdString();
}

TEST_F(IntakeScan, RulesChooseTheExtensionAndUnmatchedFilesStay)
{
    // Extensions match regardless of case: a.tif becomes a.tiff, while b.JPG keeps its spelling
    // because the line jpg gives no new extension.
    SetRules({"TIF,tiff", "jpg"});
    Write(m_intake + "a.tif", "a");
    Write(m_intake + "b.JPG", "b");
    Write(m_intake + "c.pdf", "c");
    Write(m_intake + "d", "d");
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_EQ(Names(m_managed), QStringList({"a.tiff", "b.JPG"}));
    EXPECT_EQ(Names(m_intake), QStringList({"c.pdf", "d"}));

    // The same object scans again, so this also shows that changed rules apply from the next scan
    // on. A file without an extension gets one added, d becoming d.pdf.
    SetRules({"*,pdf"});
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_EQ(Names(m_managed), QStringList({"a.tiff", "b.JPG", "c.pdf", "d.pdf"}));
    EXPECT_TRUE(Names(m_intake).isEmpty());
}

TEST_F(IntakeScan, ANameTakenGetsTheNextCounterAndNothingIsReplaced)
{
    // The counter goes before the extension and skips names in use: scan.tif and scan.1.tif exist,
    // so the new page becomes scan.2.tif.
    Write(m_managed + "scan.tif", "old");
    Write(m_managed + "scan.1.tif", "older");
    Write(m_intake + "scan.tif", "new");
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_EQ(Read(m_managed + "scan.tif"), "old");
    EXPECT_EQ(Read(m_managed + "scan.1.tif"), "older");
    EXPECT_EQ(Read(m_managed + "scan.2.tif"), "new");
}

TEST_F(IntakeScan, ANameTakenByAnotherProcessRightBeforeTheMoveIsNeverOverwritten)
{
    Write(m_intake + "scan.tif", "ours");
    RacedIntake intake;
    // A lost race still counts as a finished scan: the file stays in the intake folder and no box
    // is shown for it.
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    // One call of the hook means that the scan did not try another name by itself; the checks
    // below rely on that, as a retry would already have moved the file.
    ASSERT_EQ(intake.raced, 1);
    EXPECT_EQ(Read(m_managed + "scan.tif"), "theirs");
    EXPECT_EQ(Read(m_intake + "scan.tif"), "ours");
    // The next scan finds the next free name.
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_EQ(Read(m_managed + "scan.tif"), "theirs");
    EXPECT_EQ(Read(m_managed + "scan.1.tif"), "ours");
    EXPECT_TRUE(Names(m_intake).isEmpty());
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("; ").toStdString();
}

TEST_F(IntakeScan, AFileKeptOpenAndGrowingIsTakenOnlyOnceItsWriterClosedIt)
{
    QFile writer(m_intake + "scan.pdf");
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    QByteArray written;
    for (int round = 0; round < 3; ++round) {
        const QByteArray part = QByteArray("part ") + QByteArray::number(round) + "\n";
        ASSERT_EQ(writer.write(part), part.size());
        // Without the flush the bytes could remain in the buffer of QFile, and the scan would not
        // see the file grow.
        ASSERT_TRUE(writer.flush());
        written += part;
        EXPECT_EQ(intake.mfScanDataFolder(), kDone);
        EXPECT_TRUE(Names(m_managed).isEmpty()) << round;
    }
    // Stable for longer than a file whose writer cannot be asked must be: still open, so it stays.
    QThread::msleep(QRVKMADataAriseMonitorThread::kStableFor.count() + 200);
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_TRUE(Names(m_managed).isEmpty());
    writer.close();
    // The first scan after the close takes the file without a further waiting time, since there is
    // no longer a writer holding it open.
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_EQ(Read(m_managed + "scan.pdf"), written);
}

TEST_F(IntakeScan, NothingMovesWhileTheIntervalIsZeroOrTheFoldersAreOne)
{
    Write(m_intake + "scan.tif", "page");
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    // Zero, an empty setting, a negative number and a word all switch the intake off. The setting
    // is read anew by the same object, so no restart is needed between the rounds.
    for (const char* off : {"0", "", "-5", "none"}) {
        SetInterval(off);
        EXPECT_EQ(intake.mfScanDataFolder(), kDone) << off;
        EXPECT_TRUE(Names(m_managed).isEmpty()) << off;
    }
    // The interval has to be valid again here, or the file would stay for that reason and the
    // check of the single folder would prove nothing.
    SetInterval("5");
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(m_intake)));
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_EQ(Names(m_intake), QStringList({"scan.tif"}));
}

TEST_F(IntakeScan, AFileThatCannotBeMovedStaysAndIsReportedOnce)
{
    // This folder is deliberately not created yet, so each move into it fails until mkpath below.
    const QString gone = m_tree.Root().ToQString() + "Gone/";
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(gone)));
    Write(m_intake + "scan.tif", "page");
    // One object has to run all three scans, because the test is about a failure that repeats
    // being reported a single time.
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    }
    // The box may appear only after the scan has returned, so the test waits for it before it
    // counts.
    ASSERT_TRUE(MfWaitFor([] { return !Boxes().isEmpty(); }));
    const QStringList boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("; ").toStdString();
    EXPECT_TRUE(boxes[0].contains("scan.tif")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Gone")) << boxes[0].toStdString();
    EXPECT_EQ(Read(m_intake + "scan.tif"), "page");

    // Once the folder is there, the file goes in.
    ASSERT_TRUE(QDir().mkpath(gone));
    // Having been reported does not exclude the file from later scans: the same object tries again
    // and succeeds.
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    EXPECT_EQ(Read(gone + "scan.tif"), "page");
}

TEST_F(IntakeScan, ARuleThatWouldLeaveTheFolderIsRefusedAndTheFileStays)
{
    // Joined to the managed folder this gives scan.x/../../escaped, which resolves to a file named
    // escaped beside that folder. The last check looks for it in the root of the test tree.
    SetRules({"*,x/../../escaped"});
    Write(m_intake + "scan.tif", "page");
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    // The second scan meets the same refusal, and the single box below shows that it is not
    // reported again.
    EXPECT_EQ(intake.mfScanDataFolder(), kDone);
    ASSERT_TRUE(MfWaitFor([] { return !Boxes().isEmpty(); }));
    EXPECT_EQ(Boxes().size(), 1) << Boxes().join("; ").toStdString();
    EXPECT_EQ(Names(m_intake), QStringList({"scan.tif"}));
    EXPECT_TRUE(Names(m_managed).isEmpty());
    EXPECT_FALSE(QFile::exists(m_tree.Root().ToQString() + "escaped"));
}
