// The viewer as the main program starts it: a real process per document, a second start for the
// same document (spelled another way) only raising the first, and the main program's exit broadcast
// closing it.
#include "platform/ipc/ExitBroadcast.h"
#include "platform/ipc/SingleInstance.h"
#include "tests/support/WaitFor.h"
#include "viewer/CQRVKDWApp.h"
#include "viewer/common/QRVKDWProcess.h"
#include "viewer/tests/ViewerFixture.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// The offscreen platform lets these processes run without a display.
std::unique_ptr<QProcess> startViewer(const TempProgramTree& tree, const QStringList& arguments)
{
    return MfStartProgram(tree, "QRVKDW_PROGRAM", arguments, "offscreen");
}

} // namespace

TEST(ViewerInstance, TheInstanceNameIsThePrefixAndTheCleanAbsolutePath)
{
    // The prefix is joined directly to the path, and the "./" step drops out.
    EXPECT_EQ(CQRVKDWApp::MfInstanceName("/data/scans/./a.tif"),
              CString("AD4A6466-A27F-4198-8B9E-FD6AA7E27551/data/scans/a.tif"));
    EXPECT_EQ(CQRVKDWApp::MfInstanceName("/data/x/../scans/a.tif"),
              CQRVKDWApp::MfInstanceName("/data/scans/a.tif"));
    // Letter case counts: a.tif and A.tif are two documents with two instances.
    EXPECT_NE(CQRVKDWApp::MfInstanceName("/data/scans/a.tif"),
              CQRVKDWApp::MfInstanceName("/data/scans/A.tif"));
}

TEST_F(ViewerTest, OpeningTheSameDocumentTwiceGivesOneProcessAndTheExitBroadcastClosesIt)
{
    const CString file = tiff("scan.tif", 2);
    // The test derives the same name as the program, so it can watch the other process from here.
    const CString name = CQRVKDWApp::MfInstanceName(file);
    const std::unique_ptr<QProcess> first = startViewer(m_tree, {file.ToQString(), "2"});
    // The second start must wait for this, or it could find no running instance and become the
    // first itself.
    ASSERT_TRUE(MfWaitFor([&] { return SingleInstance::IsRunning(name); }, 90000)) << "the first viewer runs";

    // Only the string differs: the added "/./" still leads to the same file.
    const QString otherSpelling = QFileInfo(file.ToQString()).absolutePath() + "/./scan.tif";
    const std::unique_ptr<QProcess> second = startViewer(m_tree, {otherSpelling, "1"});
    ASSERT_TRUE(second->waitForFinished(90000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running) << "the first one goes on";
    // One row shows that the second start did not file the document again under its other
    // spelling.
    EXPECT_EQ(column("SELECT COUNT(*) FROM T_FILE"), std::vector<std::string>{"1"});

    // The expected result is 1 because the second process has already ended and one viewer is
    // left.
    EXPECT_EQ(ExitBroadcast::Send(kQRVKDWExitBroadcast, 10000), 1);
    ASSERT_TRUE(first->waitForFinished(90000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    // The name must be free again after the exit, so that the document can be opened anew.
    EXPECT_FALSE(SingleInstance::IsRunning(name));
}
