// Scanning into a managed folder from SANE's test device: the source chooser, the scan options, the
// scan result dialog and the records and texts that come of it. The test device prints no words, so
// once its pages are in, each page file is printed over with the text that page stands for.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMTwain.h"
#include "imaging/QRVKIMTwainDlg.h"
#include "mainapp/app/QRVKMAViewBinding.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/filing/QRVKMAAcquireToFolder.h"
#include "mainapp/filing/tests/ScanTextFixtures.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "platform/imagekit/ImageKitCodes.h"
#include "platform/scan/ScanKit.h"
#include "platform/scan/ScanSourceDialog.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TextPages.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

// Format ids of the scan result dialog's format list.
constexpr int kJpeg = 10000;
constexpr int kTiff = 10001;
constexpr int kPdf = 12000;

// Gives the first match in the order Qt lists its windows, or null when there is none. Hidden
// windows are skipped, so a dialog that is built but not yet shown does not match and a polling
// caller simply tries again.
QWidget* visibleTopLevel(const std::function<bool(QWidget*)>& match)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && match(widget)) {
            return widget;
        }
    }
    return nullptr;
}

// Runs step on the first visible top-level window that match accepts, once, from the event loop
// of whatever modal window is running then.
void whenShown(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> step)
{
    // The call returns at once and the timer does the waiting, so it must be made before the
    // blocking call that opens the window. Being owned by the application object, the timer
    // survives the caller's return.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, match, step] {
        if (QWidget* widget = visibleTopLevel(match)) {
            // The timer stops before the step runs, because a click in the step may spin the event
            // loop again and would then meet the same window twice. deleteLater is needed as the
            // running lambda belongs to this timer's connection.
            timer->stop();
            timer->deleteLater();
            step(widget);
        }
    });
    timer->start();
}

// For a report line "  Bits/Sample: 8" and the label "Bits/Sample" this gives "8". The multiline
// option lets the anchors match at every line of the report, and the label is escaped so that its
// characters are taken literally. A label that is absent gives an empty string, which fails the
// caller's comparison.
QString tiffinfoValue(const QString& report, const QString& label)
{
    const QRegularExpression re("^\\s*" + QRegularExpression::escape(label) + ":\\s*(.*)$",
                                QRegularExpression::MultilineOption);
    return re.match(report).captured(1).trimmed();
}

// Fixture for scans that run through modal windows. A test first queues its answers with
// MfAnswerScanOptions, CancelAfter and SaveAs, then calls the acquire, which blocks while those
// answers act from the event loop. SaveAs leaves the page count and the document name in the
// members, and the test builds its expected file names from them afterwards.
class AcquireToFolder : public ScanTextTest
{
protected:
    // Runs once before the first test of the suite, so the backend is selected before any SetUp
    // resets the test devices.
    static void SetUpTestSuite() { MfUseSaneTestBackend(); }

    void SetUp() override
    {
        ScanTextTest::SetUp();
        MfInstallPlugin(m_tree, "QRVKOXIV.so");
        MfResetSaneTestDevices();
        // The source name is set by a static call and outlasts a test. The chooser test switches
        // it to "test:1", so each test starts again from "test:0" and TearDown sets the name back
        // as well.
        ScanKit::SetSourceName("test:0");
        // Page files go to the temporary folder: a private one shows which are this scan's.
        m_tmp = std::make_unique<ScopedEnv>("TMPDIR", m_scratch.path());
    }
    void TearDown() override
    {
        // The override of TMPDIR ends while its folder still exists; the folder itself goes only
        // when the fixture object is destroyed, after TearDown.
        m_tmp.reset();
        ScanKit::SetSourceName("");
        ScanTextTest::TearDown();
    }

    // This scan's page files in the order they were written.
    QStringList PageFiles() const
    {
        // With user id 1000 this is "qrvk-1000" inside the private folder. As long as the
        // directory does not exist the listing is empty, so callers that poll before the first
        // page see a count of zero.
        QDir dir(m_scratch.path() + QString("/qrvk-%1").arg(::getuid()));
        std::vector<std::pair<std::pair<int64_t, int64_t>, QString>> files;
        for (const QString& name : dir.entryList({"ZYV*"}, QDir::Files)) {
            if (name.endsWith(".tml")) {
                continue;
            }
            // Starts zeroed, so a file that disappears between the listing and the stat sorts with
            // time 0 instead of with random values.
            struct stat st = {};
            const QString path = dir.filePath(name);
            ::stat(path.toUtf8().constData(), &st);
            // The key is seconds, then nanoseconds, then the path. Pages written within one second
            // are still told apart, and equal times fall back to the order of the names. Writing a
            // page again gives it a new time and so a new place.
            files.push_back({{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, path});
        }
        std::sort(files.begin(), files.end());
        QStringList out;
        for (const auto& file : files) {
            out << file.second;
        }
        return out;
    }

    // Presses Cancel in the scanning progress window once that many pages are in.
    void CancelAfter(int pages)
    {
        auto* timer = new QTimer(qApp);
        // An interval of 0 checks on every pass of the event loop, so that Cancel is pressed
        // before the feeder has delivered a further page. The tests assert the exact page count to
        // show that it was in time.
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, pages] {
            if (PageFiles().size() < pages) {
                return;
            }
            // The windows carry their control ids as object names. Either the progress window or
            // its button may not be up yet; then nothing is stopped and the next timeout looks
            // again.
            QWidget* progress = visibleTopLevel([](QWidget* w) { return w->objectName() == "5000"; });
            auto* cancel = progress ? progress->findChild<QPushButton*>("5002") : nullptr;
            if (cancel && cancel->isVisible()) {
                // Stopped before the click, since the click can run further events and this
                // handler would otherwise press Cancel again.
                timer->stop();
                timer->deleteLater();
                cancel->click();
            }
        });
        timer->start();
    }

    // Answers the scan result dialog: prints page i over with pageText(i) when given, chooses the
    // format and the recognition box, and saves.
    void SaveAs(int format, bool recognise, std::function<QStringList(int)> pageText)
    {
        whenShown([](QWidget* w) { return dynamic_cast<QRVKIMTwainDlg*>(w) != nullptr; },
                  [this, format, recognise, pageText](QWidget* dialog) {
                      // Counted while the dialog is open, because the page files are gone once the
                      // scan has been filed. The tests compare this number with the one given to
                      // CancelAfter.
                      m_nPagesSeen = static_cast<int>(PageFiles().size());
                      if (pageText) {
                          int i = 0;
                          // The list is taken once, before the first page is overwritten. Listing
                          // again inside the loop would see changed modification times. The
                          // counter is raised before use, so the first page written gets
                          // pageText(1).
                          for (const QString& page : PageFiles()) {
                              QRVKIMImage image;
                              EXPECT_EQ(image.mfDecompress(MfTextPage(pageText(++i)), 0).mfGetSts(), 0);
                              // Saved under the same path, so the rest of the acquire picks up the
                              // known text in place of the scanned picture, whatever output format
                              // is chosen below.
                              EXPECT_EQ(
                                  image.mfSave(page.toUtf8().constData(), FILE_TIF_PACKBITS, 0, 0).mfGetSts(),
                                  0);
                          }
                      }
                      auto* formats =
                          dialog->findChild<QComboBox*>(QString::number(QRVKIMTwainDlg::IDC_IMAGEFORMAT));
                      // The entry is found by its format id and not by its row, so the order of
                      // the list does not matter. A format that is not offered gives -1, which
                      // leaves the box without a selection.
                      formats->setCurrentIndex(formats->findData(format));
                      // Set in both directions, so the result does not depend on the state in
                      // which the dialog opens.
                      dialog->findChild<QCheckBox*>(QString::number(QRVKIMTwainDlg::IDC_OCR))
                          ->setChecked(recognise);
                      // Read before the click, while the dialog still exists. The test does not
                      // choose the name but takes the one the dialog proposes: with "X" here a PDF
                      // is expected as "X.pdf".
                      m_strDocName =
                          dialog->findChild<QLineEdit*>(QString::number(QRVKIMTwainDlg::IDC_DOCNAME))->text();
                      // The buttons are named by the Windows dialog ids: "1" is IDOK and "2" is
                      // IDCANCEL.
                      dialog->findChild<QPushButton*>("1")->click();
                  });
    }

    // Keeps the order of the collection, so comparing the result checks the order of the records
    // too. The entries must be QRVKDI_T_File records, since the cast is not checked.
    QStringList NamesOf(MCObCollection& records)
    {
        QStringList names;
        for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
            names << static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().ToQString();
        }
        return names;
    }

    // Declared before m_tmp, so that it is destroyed after it and TMPDIR does not outlive its
    // folder even when TearDown did not get to reset it.
    QTemporaryDir m_scratch;
    std::unique_ptr<ScopedEnv> m_tmp;
    QString m_strDocName;
    // Stays 0 when the result dialog does not appear, which the page count assertions then report.
    int m_nPagesSeen = 0;
};

// The number makes each page's text different: page 3 reads "Page 3 of the contract". A page that
// is lost, doubled or out of place therefore shows in the recognised words.
QStringList pageWords(int i)
{
    return {QString("Page %1 of the contract").arg(i)};
}

} // namespace

TEST_F(AcquireToFolder, FivePagesAsOnePdfGiveOneRecordWithEveryPageInOrder)
{
    MfAnswerScanOptions("Gray", 50, "Automatic Document Feeder");
    CancelAfter(5);
    SaveAs(kPdf, true, pageWords);
    MCObCollection out;
    MfAcquireToFolder(CString::FromQString(Folder()), &m_notify, &out);
    // An assertion and not an expectation: with another page count every later comparison would
    // fail for the same reason.
    ASSERT_EQ(m_nPagesSeen, 5);
    const QString pdf = m_strDocName + ".pdf";
    EXPECT_EQ(NamesOf(out), QStringList{pdf});
    EXPECT_EQ(m_notify.broadcasts, 1);
    EXPECT_EQ(MfRunChecker("pdfinfo", {Folder() + pdf}).contains(QRegularExpression("Pages:\\s+5")), true);
    QStringList expected;
    // The words of pages 1 to 5 are appended in turn, so the single text stored for the PDF must
    // hold every page and hold them in scan order.
    for (int i = 1; i <= 5; ++i) {
        expected << MfWordsOf(pageWords(i).join(' '));
    }
    EXPECT_EQ(MfWordsOf(StoredText(pdf).value_or("<none>")), expected);
    // Any message put to the user during the scan is kept by the scripted prompter and is printed
    // here when the check fails.
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty()) << TestPrompter().ShownTexts().join('|').toStdString();
    // Nothing of the scan is left behind: no page files, no empty combination list.
    EXPECT_TRUE(PageFiles().isEmpty());
    EXPECT_EQ(
        QDir(Folder()).entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)}, QDir::Files | QDir::Hidden),
        QStringList());
}

TEST_F(AcquireToFolder, FivePagesAsJpegFilesGiveFiveRecordsWithTheirOwnTexts)
{
    MfAnswerScanOptions("Gray", 50, "Automatic Document Feeder");
    CancelAfter(5);
    SaveAs(kJpeg, true, pageWords);
    MCObCollection out;
    MfAcquireToFolder(CString::FromQString(Folder()), &m_notify, &out);
    ASSERT_EQ(m_nPagesSeen, 5);
    QStringList expected;
    for (int i = 1; i <= 5; ++i) {
        // With several pages in a format of one page per file, the dialog's name gets a suffix
        // counted from 1: "X_1.jpg" to "X_5.jpg". The comparison below also fixes the order of the
        // records.
        expected << QString("%1_%2.jpg").arg(m_strDocName).arg(i);
    }
    EXPECT_EQ(NamesOf(out), expected);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(MfWordsOf(StoredText(expected[i - 1]).value_or("<none>")),
                  MfWordsOf(pageWords(i).join(' ')))
            << i;
    }
    // The five files stay together as one document.
    EXPECT_EQ(QDir(Folder())
                  .entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)}, QDir::Files | QDir::Hidden)
                  .size(),
              1);
}

TEST_F(AcquireToFolder, WithoutRecognitionTheRecordsAreMadeAndNoTextIsStored)
{
    MfAnswerScanOptions("Gray", 50, "Flatbed");
    // The page is still printed over with readable words although recognition is off. Without them
    // the missing text at the end would prove nothing, as the test device's own page has no words
    // to find.
    SaveAs(kJpeg, false, pageWords);
    MCObCollection out;
    MfAcquireToFolder(CString::FromQString(Folder()), &m_notify, &out);
    // A single page keeps the plain name, without the "_1" of the five-page case. No CancelAfter
    // is needed, as the flatbed ends after one page.
    const QString jpeg = m_strDocName + ".jpg";
    EXPECT_EQ(NamesOf(out), QStringList{jpeg});
    EXPECT_EQ(m_notify.broadcasts, 1);
    EXPECT_FALSE(StoredText(jpeg));
}

TEST_F(AcquireToFolder, ACancelledScanOrDialogMakesNoRecord)
{
    // The last argument makes the scan options end in a cancel. No answer is queued for the result
    // dialog, so this call can only return if the scan stops before that dialog opens.
    MfAnswerScanOptions("Gray", 50, "Flatbed", false);
    MCObCollection out;
    MfAcquireToFolder(CString::FromQString(Folder()), &m_notify, &out);
    EXPECT_EQ(out.mfGetEntry(), 0);

    MfAnswerScanOptions("Gray", 50, "Flatbed");
    // In the second half the scan itself goes through and the result dialog is left with its
    // Cancel button.
    whenShown([](QWidget* w) { return dynamic_cast<QRVKIMTwainDlg*>(w) != nullptr; },
              [](QWidget* dialog) { dialog->findChild<QPushButton*>("2")->click(); });
    MfAcquireToFolder(CString::FromQString(Folder()), &m_notify, &out);
    EXPECT_EQ(out.mfGetEntry(), 0);
    // The counter has run since the start of the test, so this covers both halves.
    EXPECT_EQ(m_notify.broadcasts, 0);
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    // The name reserved for a combination does not stay behind.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList());
    // Hidden files are left out of the listing above unless asked for, so the combination lists
    // are looked for separately with QDir::Hidden.
    EXPECT_EQ(
        QDir(Folder()).entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)}, QDir::Files | QDir::Hidden),
        QStringList());
}

TEST_F(AcquireToFolder, TheChosenScannerScansWithTheChosenModeAndResolution)
{
    // The user picks the second test device in the source chooser.
    whenShown([](QWidget* w) { return dynamic_cast<ScanSourceDialog*>(w) != nullptr; },
              [](QWidget* dialog) {
                  auto* list = dialog->findChild<QListWidget*>();
                  // The entry is matched by the device name at the end of its label, so the
                  // descriptive words in front of it do not matter.
                  const auto found = list->findItems("(test:1)", Qt::MatchEndsWith);
                  ASSERT_EQ(found.size(), 1);
                  list->setCurrentItem(found[0]);
                  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                      if (button->text() == "Select") {
                          // The handler returns right after the click, so the failure below is
                          // reached only when no button has the text "Select".
                          button->click();
                          return;
                      }
                  }
                  ADD_FAILURE() << "no Select button in the source chooser";
              });
    QRVKIMTwain::MfSelectSource(nullptr);
    EXPECT_EQ(ScanKit::SourceName(), "test:1");

    // Both cases scan the same area: 157 pixels at 50 per inch and 629 at 200 per inch are each
    // about 3.14 inches. A resolution that did not reach the device would show in the size as well
    // as in the tag. One-bit pages are expected in CCITT Group 4, 8-bit pages in PackBits.
    const struct
    {
        const char* mode;
        double resolution;
        const char* bits;
        const char* compression;
        QSize size;
    } cases[] = {
        {"Gray", 50, "8", "PackBits", QSize(157, 196)},
        {"Lineart", 200, "1", "CCITT Group 4", QSize(629, 787)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MfAnswerScanOptions(c.mode, c.resolution, "Flatbed");
        // Without page text the scanned files stay untouched, so the report below describes what
        // the device delivered.
        SaveAs(kTiff, false, nullptr);
        MCObCollection out;
        MfAcquireToFolder(CString::FromQString(Folder()), &m_notify, &out);
        ASSERT_EQ(out.mfGetEntry(), 1);
        const QString report = MfRunChecker("tiffinfo", {Folder() + m_strDocName + ".tif"});
        EXPECT_EQ(tiffinfoValue(report, "Bits/Sample"), c.bits);
        EXPECT_EQ(tiffinfoValue(report, "Compression Scheme"), c.compression);
        EXPECT_TRUE(report.contains(
            QString("Image Width: %1 Image Length: %2").arg(c.size.width()).arg(c.size.height())))
            << report.toStdString();
        // The placeholder stands twice and one argument fills both, giving "Resolution: 50, 50
        // pixels/inch": the horizontal and the vertical value must agree.
        EXPECT_TRUE(report.contains(QString("Resolution: %1, %1 pixels/inch").arg(c.resolution)));
    }
}

TEST_F(AcquireToFolder, AcquireInAFolderWindowAndFromTheManagedFolderBarFilesTheScanIntoThatFolder)
{
    MfInstallPlugin(m_tree, "QRVKOXLV.so");
    QMdiArea area;
    area.show();
    QRVKMADocTemplate folders(
        106, [] { return std::make_unique<QRVKMADocument>(); },
        [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            return new QRVKDINotifyOf<QRVKMAThumbnailView>(&document, parent);
        });
    CChildFrame* window = folders.OpenDocumentFile(CString::FromQString(Folder()), area);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<QRVKMAThumbnailView*>(window->GetActiveView());
    ASSERT_NE(view, nullptr);
    // Reads the view's collection anew at each call, so the same lambda serves before and after
    // the second scan. Sorting makes the check independent of the order in which the view keeps
    // its documents.
    const auto shown = [&] {
        QStringList names;
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            names << static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().ToQString();
        }
        names.sort();
        return names;
    };

    MfAnswerScanOptions("Gray", 50, "Automatic Document Feeder");
    CancelAfter(2);
    SaveAs(kPdf, false, nullptr);
    // The command's state is asked for first, as a menu does before it offers an entry, and the
    // scan is started only if the view has enabled it.
    QRVKMACmdUI ui(QRVKMACmd::kAcquire);
    view->mfOnCmdMsg(QRVKMACmd::kAcquire, QRVKMACmdTarget::Code::Update, &ui);
    ASSERT_TRUE(ui.m_bEnabled);
    view->mfOnCmdMsg(QRVKMACmd::kAcquire, QRVKMACmdTarget::Code::Command, nullptr);
    const QString first = m_strDocName + ".pdf";
    // Checked straight after the command: the view must list the new document without being
    // reopened.
    EXPECT_EQ(shown(), QStringList{first});
    EXPECT_EQ(MfRunChecker("pdfinfo", {Folder() + first}).contains(QRegularExpression("Pages:\\s+2")), true);

    // The bar's Acquire goes through its hook; the window takes the new document from the broadcast.
    MfInstallViewBarHooks();
    MfAnswerScanOptions("Gray", 50, "Automatic Document Feeder");
    CancelAfter(1);
    SaveAs(kPdf, false, nullptr);
    MfGetBarHooks().acquire(CString::FromQString(Folder()), m_notify);
    // The hooks are shared by the whole process, so they are emptied again before a later test
    // could reach this window's code through them.
    MfGetBarHooks().pasteIntoView = {};
    MfGetBarHooks().acquire = {};
    const QString second = m_strDocName + ".pdf";
    // The name member keeps its old value when the second dialog is not answered, so equal names
    // would mean that no second document was made.
    ASSERT_NE(second, first);
    QStringList both{first, second};
    both.sort();
    EXPECT_EQ(shown(), both);
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty()) << TestPrompter().ShownTexts().join('|').toStdString();
    window->mfDestroyFrame();
    // The frame may leave the area only once the event loop has run, so the test waits for this
    // before the area and the template go out of scope.
    EXPECT_TRUE(MfWaitFor([&] { return area.subWindowList().isEmpty(); }, 120000));
}
