// The folder window's document commands as the user reaches them, on real managed folders: turning
// images (checked with tiffinfo), stacking and unstacking combinations (checked on their list
// files), format change and save as actual (checked with tiffinfo, pdfinfo and sqlite3), with the
// failures and Cancels that must leave every file whole.
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/mc/MCStringObject.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "imaging/QRVKIMFormatChangeDlg.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMPdf.h"
#include "mainapp/filing/tests/FilingFixtures.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/views/QRVKMAActualCombinationDlg.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/StepPoint.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <signal.h>
#include <sys/mount.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using namespace QRVKMACmd;

constexpr uint16_t kG4 = 4; // COMPRESSION_CCITTFAX4

// A missing or unreadable file gives an empty array instead of a digest. Compared with a digest
// taken while the file was still there, that counts as a difference, so a check for an unchanged
// file also notices one that has gone.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// "width x height" of every page as tiffinfo reads them, joined by " ", or "error".
std::string tiffPages(const QString& path)
{
    QProcess tiffinfo;
    tiffinfo.start("tiffinfo", {path});
    // waitForFinished also returns false when the program could not be started, so a missing
    // tiffinfo ends here too. "error" matches no expected list of sizes, so the comparison in the
    // caller fails visibly.
    if (!tiffinfo.waitForFinished(30000) || tiffinfo.exitCode() != 0) {
        return "error";
    }
    std::string pages;
    const QString out = QString::fromLatin1(tiffinfo.readAllStandardOutput());
    // tiffinfo prints this line once for each page, and globalMatch walks through them in page
    // order: a file with two pages of 40 by 120 gives "40x120 40x120".
    const QRegularExpression size("Image Width: (\\d+) Image Length: (\\d+)");
    for (auto it = size.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pages += (pages.empty() ? "" : " ") + (m.captured(1) + "x" + m.captured(2)).toStdString();
    }
    return pages;
}

int pdfPages(const QString& path)
{
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {path});
    if (!pdfinfo.waitForFinished(30000) || pdfinfo.exitCode() != 0) {
        // -1 stands for every way of not getting a page count: pdfinfo missing, too slow, refusing
        // the file, or printing no "Pages:" line. No expected count can equal it.
        return -1;
    }
    const QRegularExpression pages("Pages:\\s+(\\d+)");
    const QRegularExpressionMatch m = pages.match(QString::fromLatin1(pdfinfo.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The names of every file of the folder, its control files included, sorted: what a failed write
// must not add to.
QStringList folderFiles(const CString& folder)
{
    // Without QDir::Hidden the names that start with a dot would be left out, and with them the
    // list files and the temporary files of a write, which are what the comparisons before and
    // after a failure look for.
    return QDir(folder.ToQString()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The documents' files alone: the names that do not start with ".", but the folder's settings file.
int documentFiles(const CString& folder)
{
    // Leaving out QDir::Hidden is what drops the names that start with a dot here; the settings
    // file has no such dot and is removed by its prefix.
    QStringList names = QDir(folder.ToQString()).entryList(QDir::Files, QDir::Name);
    names.removeIf([](const QString& name) { return name.startsWith("fold."); });
    return static_cast<int>(names.size());
}

// The member lines of every list file of the folder, each list as "a b c", sorted.
std::vector<std::string> listFiles(const CString& folder)
{
    // Lists are compared by their contents, because a combination made by a command gets a file
    // name that the tests do not know. The order of members inside a list is kept, as it is the
    // page order under test; only the lists among themselves are sorted.
    std::vector<std::string> lists;
    QDir dir(folder.ToQString());
    for (const QString& name :
         dir.entryList({QString("*") + QRVKDIDirSpace::MMVCFILE_EXT}, QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        std::string members;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                members += (members.empty() ? "" : " ") + line.trimmed().toStdString();
            }
        }
        lists.push_back(members);
    }
    std::sort(lists.begin(), lists.end());
    return lists;
}

// Puts a combination into the folder as its list file: one member name a line, in page order, in a
// hidden file, so "v1" becomes ".v1" plus the extension. The folder string must end in its
// separator, since the name is appended directly. The tests call this before the folder is opened,
// so that the view finds the combination when it loads.
void writeList(const CString& folder, const QString& name, const QStringList& members)
{
    QFile file(folder.ToQString() + "." + name + QRVKDIDirSpace::MMVCFILE_EXT);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((members.join("\n") + "\n").toUtf8());
}

// Finds a dialog's widget by its numeric id, which the widget carries in decimal as its object
// name; button 1 is thus named "1". The lookup is by type as well, so an id asked for with the
// wrong widget class is reported as missing.
template <class T> T* control(QWidget* dialog, int id)
{
    T* found = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(found, nullptr) << id;
    return found;
}

// Picks the entry by the value stored with it, so neither its wording nor its position matters.
// For a value that the box does not hold, findData gives -1, which leaves the box with no
// selection.
void selectData(QComboBox* combo, int value)
{
    combo->setCurrentIndex(combo->findData(value));
}

// Clicks Cancel of the progress dialog once its text shows the step (e.g. "(10/20)"); the check
// runs whenever the operation lets events through, which it does at every step.
class CancelAtStep
{
public:
    // A timer with interval 0 fires on each pass of the event loop, so the check runs inside the
    // operation, while Run has not yet returned. The object must therefore be made before Run and
    // live until it is over. The timer is a member, so its connection ends with the object whose
    // pointer the lambda holds.
    explicit CancelAtStep(const QString& step)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, step] {
            // The progress dialog is created inside the operation and nobody hands it out, so it
            // is looked for afresh among the top-level windows at every tick.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<MCProgressDlg*>(widget);
                auto* text = dialog ? dialog->findChild<QLineEdit*>(QString::number(MCProgressDlg::IDC_TEXT))
                                    : nullptr;
                auto* cancel =
                    dialog ? dialog->findChild<QPushButton*>(QString::number(MCProgressDlg::IDC_CANCEL))
                           : nullptr;
                // The brackets belong to the step text: a search for plain "6/12" would also be
                // met by "16/12". The dialog must be visible too, so that the click reaches a
                // window the user could see.
                if (text && cancel && dialog->isVisible() && text->text().contains(step)) {
                    // Stopped before the click, because handling the click may let events through
                    // and a further tick would then press Cancel a second time.
                    m_timer.stop();
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    m_clicked = true;
                    return;
                }
            }
        });
        m_timer.start();
    }
    bool clicked() const { return m_clicked; }

private:
    QTimer m_timer;
    bool m_clicked = false;
};

class ViewOperations : public ViewFixture
{
protected:
    // The prompter is shared by all tests of the program. Clearing it before and after each one
    // keeps planned answers and recorded texts of one test out of the next, where they would upset
    // the counts and the comparisons of the shown texts.
    void SetUp() override
    {
        ViewFixture::SetUp();
        TestPrompter().Clear();
    }
    void TearDown() override
    {
        TestPrompter().Clear();
        ViewFixture::TearDown();
    }

    // An empty managed folder.
    CString NewFolder() { return MakeFolder(0); }

    // Writes pages that all have the same layout. CCITT Group 4 can code only black and white
    // pages, so it is used at 1 bit; other depths are stored uncompressed. That makes their size
    // predictable: 600 by 400 at 24 bits takes 720000 bytes of pixels, which the tests with a size
    // limit count on.
    static void WriteTiff(const CString& folder, const QString& name, int width, int height, int bits = 1,
                          int pages = 1)
    {
        TiffPageLayout page;
        page.width = width;
        page.height = height;
        page.bits = bits;
        page.compression = bits == 1 ? kG4 : 1;
        ASSERT_TRUE(MfWriteTestTiff(folder.ToQString() + name, std::vector<TiffPageLayout>(pages, page)));
    }
    // Builds a PDF of one page from a picture written for the purpose. For "d.pdf" the picture is
    // "d.pdf.jpg"; it is removed again so that the folder holds the PDF alone and no extra
    // document turns up when it is opened.
    static void WritePdf(const CString& folder, const QString& name)
    {
        MfWritePage(folder.ToQString() + name + ".jpg", Qt::red);
        QRVKIMPdf pdf;
        pdf.mfAddFile((folder + CString::FromQString(name) + ".jpg").GetString());
        pdf.mfCreate((folder + CString::FromQString(name)).GetString(), 25);
        QFile::remove(folder.ToQString() + name + ".jpg");
    }

    // Sends the command the way a menu does and returns when it is over. Answers to its questions
    // and dialogs must be planned beforehand, since the test gets no turn in between.
    static void Run(QRVKMAThumbnailView* view, UINT id)
    {
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Command, nullptr);
    }
    // Sends the same command id with the Update code, so the view only reports whether the command
    // is available and does not run it. The answer depends on the current selection and mode, so
    // Select comes first.
    static bool Enabled(QRVKMAThumbnailView* view, UINT id)
    {
        QRVKMACmdUI ui(id);
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Update, &ui);
        return ui.m_bEnabled;
    }
    // Looks for a plain document among the view's own entries. Combinations are skipped, and a
    // document that has been stacked is no entry of its own any more, so it gives nullptr. Select
    // reports such a nullptr as a failure.
    static QRVKDI_T_File* Record(QRVKMAThumbnailView* view, const std::string& name)
    {
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (!dynamic_cast<QRVKDI_T_FileVC*>(record) && record->mfGetFileName().str() == name) {
                return record;
            }
        }
        return nullptr;
    }
    // The view's combination whose first member has that name.
    static QRVKDI_T_FileVC* Combination(QRVKMAThumbnailView* view, const std::string& first)
    {
        // A combination is known here by its first page, so the name to ask for changes when that
        // page is taken out. The collection of members may be absent or empty, and both are
        // checked before element 0 is read.
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(it.mfGetObject());
            if (combination && combination->mfGetT_Files() && combination->mfGetT_Files()->mfGetEntry() > 0 &&
                static_cast<QRVKDI_T_File*>((*combination->mfGetT_Files())[0])->mfGetFileName().str() ==
                    first) {
                return combination;
            }
        }
        return nullptr;
    }
    // Replaces the selection of the control now in use: everything is deselected first, then the
    // records are added in the order given. The other control is not touched, so after a change of
    // mode the selection has to be made again.
    static void Select(QRVKMAThumbnailView* view, const std::vector<QRVKDI_T_File*>& records)
    {
        QRVKMAILVControlBase& current = view->mfGetCurrentControl();
        current.SelectAll(VARIANT_FALSE);
        for (QRVKDI_T_File* record : records) {
            ASSERT_NE(record, nullptr);
            int32_t id1 = 0;
            double id2 = 0;
            record->mfGetItemId(id1, id2);
            current.SelectItem(id1, id2, VARIANT_TRUE);
        }
    }
    // Shows page of a combination, as a click on its page arrows does.
    static void ShowPage(QRVKMAThumbnailView* view, QRVKDI_T_FileVC* combination, int32_t page)
    {
        // Page numbers start at 1. The shown page is kept in the record and in both controls, and
        // all three are set here, so that a command finds the same page whichever of them it asks.
        int32_t id1 = 0;
        double id2 = 0;
        combination->mfGetItemId(id1, id2);
        combination->mfSetCurrentImage(page);
        for (QRVKMAILVControlBase* c : {&view->mfGetCurrentControl(), &view->mfGetOtherControl()}) {
            c->SetItemPropertys(id1, id2, combination->mfGetImageCount(), page);
        }
    }
    // The names shown by a control, a combination as "[a b c]@shown page".
    static std::vector<std::string> Shown(QRVKMAThumbnailView* view, QRVKMAILVControlBase& control)
    {
        // Lists the items in the control's own order, so the position of a new combination can be
        // checked as well as its content. The page after "@" is read from the control and not from
        // the record, which shows up a control that was not told of a change. "?" marks an item
        // without a record.
        std::vector<std::string> names;
        for (const auto& [id1, id2] : MfAllItems(control)) {
            QRVKDI_T_File* record = view->mfGetItem(id1, id2);
            auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(record);
            if (!combination) {
                names.push_back(record ? record->mfGetFileName().str() : "?");
                continue;
            }
            std::string members;
            for (MCObIterator it(combination->mfGetT_Files()); !it.mfIsOver(); it.mfNext()) {
                members += (members.empty() ? "" : " ") +
                           static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().str();
            }
            int32_t count = 0;
            int32_t page = 0;
            control.GetItemPropertys(id1, id2, count, page);
            names.push_back("[" + members + "]@" + std::to_string(page));
        }
        return names;
    }
    // Gives a document its comment, searchable text, keywords and (when asked) two markers.
    static void Describe(const CString& folder, const QString& name, const char* comment, const char* text,
                         std::vector<const char*> keywords, bool markers)
    {
        // Writes directly into the folder's database without going through a view. A null comment
        // or text is left out altogether. Most callers do this before opening the folder; one that
        // does it with a window open rescans the folder afterwards.
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
        const WORD id = space->mfGetId();
        QRVKDI_T_File record(id);
        record.mfSetFileName(CString::FromQString(name).GetString());
        QRVKDBTrans trans(space->mfGetConnection());
        // The update lock is taken at once, and everything about the document goes in under this
        // one transaction, which takes effect at the commit below.
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        // So far the record knows nothing but its file name. This step ties it to its row in the
        // database, and the comment, text, keywords and markers that follow are attached to that
        // row.
        record.mfDoCreateOrLoadFileInfoSQL();
        if (comment) {
            QRVKDI_T_Tag tag(id);
            tag.m_strTag = comment;
            record.mfDoSetTagSQL(&tag);
        }
        if (text) {
            QRVKDI_T_SearchText searchText(id);
            searchText.m_strSrchTxt = text;
            record.mfDoSetSearchTextSQL(&searchText);
        }
        MCObCollection words;
        for (const char* keyword : keywords) {
            auto* word = new QRVKDI_T_Keyword(id);
            word->m_strViewName = keyword;
            words.mfAdd(word);
        }
        record.mfDoInsertKeywordsSQL(&words);
        if (markers) {
            MCObCollection figures;
            for (int32_t kind : {1, 2}) {
                auto* marker = new QRVKDI_T_Marker(id);
                marker->m_numKind = kind;
                figures.mfAdd(marker);
            }
            record.mfDoUpdateMarkersSQL(&figures, 1);
        }
        trans.mfCommitTrans();
        record.mfReleaseDirSpace();
    }
    // Answers the next "Actual Combination" dialog with name and type.
    static void AnswerDialog(const QString& name, int type)
    {
        // This only leaves the answer ready and returns; the lambda runs later, when the command
        // opens its dialog. Name and type are captured by value because the parameters are gone by
        // then. Button 1 is OK.
        MfAnswerNextModal([name, type](QWidget* dialog) {
            control<QLineEdit>(dialog, QRVKMAActualCombinationDlg::IDC_NAME)->setText(name);
            selectData(control<QComboBox>(dialog, QRVKMAActualCombinationDlg::IDC_TYPE), type);
            control<QPushButton>(dialog, 1)->click();
        });
    }
    static int Markers(const CString& folder, const std::string& name)
    {
        // Cuts the part between "| markers " and the next " |" out of the document's information
        // and counts its "@", one for each marker. The 10 is the length of "| markers ". With no
        // markers the text reads "| markers  | thumbnail", the cut is empty and the result 0.
        const std::string info = MfDocumentInfo(folder.ToQString(), name);
        const size_t at = info.find("| markers ");
        const std::string list = info.substr(at + 10, info.find(" |", at + 10) - at - 10);
        return list.empty() ? 0 : static_cast<int>(std::count(list.begin(), list.end(), '@'));
    }
};

// ---- rotation -----------------------------------------------------------------------------------------

TEST_F(ViewOperations, RotationTurnsEveryImageButTheOneWhoseMarkersAreKeptAndRefusesAPdf)
{
    const CString folder = NewFolder();
    WriteTiff(folder, "a.tif", 200, 100);
    WriteTiff(folder, "b.tif", 200, 100);
    WriteTiff(folder, "c.tif", 120, 40, 8, 2);
    WritePdf(folder, "d.pdf");
    // Only b.tif gets markers, so exactly one question is expected for the three images, and the
    // No planned for it concerns b.tif alone.
    Describe(folder, "b.tif", nullptr, nullptr, {}, true);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    const QByteArray before = digestOf(folder.ToQString() + "b.tif");

    Select(view, {Record(view, "a.tif"), Record(view, "b.tif"), Record(view, "c.tif")});
    EXPECT_TRUE(Enabled(view, kRotateRight));
    TestPrompter().PlanAnswers({IDNO});
    Run(view, kRotateRight);
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()), "Are you sure you want to delete the Marker?");
    EXPECT_EQ(tiffPages(folder.ToQString() + "a.tif"), "100x200");
    EXPECT_EQ(tiffPages(folder.ToQString() + "c.tif"), "40x120 40x120");
    EXPECT_EQ(tiffPages(folder.ToQString() + "b.tif"), "200x100");
    // The size alone would not show a file that was written again without being turned; the digest
    // proves that not a byte changed.
    EXPECT_EQ(digestOf(folder.ToQString() + "b.tif"), before);
    EXPECT_EQ(Markers(folder, "b.tif"), 2);
    // The turned ones got their thumbnails made again at once.
    for (const char* name : {"a.tif", "c.tif"}) {
        EXPECT_NE(MfDocumentInfo(folder.ToQString(), name).find("thumbnail 1"), std::string::npos) << name;
    }

    TestPrompter().Clear();
    // The PDF is selected along with an image to show that its refusal does not hold up the rest:
    // a.tif goes from 100x200 back to 200x100 in the same command.
    Select(view, {Record(view, "d.pdf"), Record(view, "a.tif")});
    Run(view, kRotateLeft);
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()), "d.pdf cannot be rotated.");
    EXPECT_EQ(tiffPages(folder.ToQString() + "a.tif"), "200x100");
    EXPECT_EQ(pdfPages(folder.ToQString() + "d.pdf"), 1);

    TestPrompter().Clear();
    Select(view, {Record(view, "b.tif")});
    TestPrompter().PlanAnswers({IDYES});
    // A half turn leaves width and height as they were, so only the changed digest shows that the
    // file was turned. Having been answered Yes, the question also costs the document its markers.
    Run(view, kRotate180);
    EXPECT_EQ(tiffPages(folder.ToQString() + "b.tif"), "200x100");
    EXPECT_NE(digestOf(folder.ToQString() + "b.tif"), before);
    EXPECT_EQ(Markers(folder, "b.tif"), 0);

    // Turning needs the thumbnails: in list mode the commands are off.
    view->mfShowMode(QRVKMAThumbnailView::kModeList, false);
    // The mode switch made the other control the current one, and that has a selection of its own.
    // Without selecting again, the command could be off merely because nothing is selected.
    Select(view, {Record(view, "a.tif")});
    EXPECT_FALSE(Enabled(view, kRotateRight));
}

TEST_F(ViewOperations, ARotationThatCannotBeWrittenKeepsTheFileAndItsMarkers)
{
    const CString folder = NewFolder();
    WriteTiff(folder, "photo.tif", 600, 400, 24);
    Describe(folder, "photo.tif", nullptr, nullptr, {}, true);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    const QByteArray before = digestOf(folder.ToQString() + "photo.tif");
    // Taken after the folder is open, so the control files made on opening are already in the list
    // and only what the rotation leaves behind can make a difference.
    const QStringList files = folderFiles(folder);

    Select(view, {Record(view, "photo.tif")});
    TestPrompter().PlanAnswers({IDYES});
    {
        // The turned page (700 KB) cannot be written; the database (80 KB) still can.
        const FileSizeLimit full(300 * 1024);
        // The turned page needs 600 * 400 * 3 = 720000 bytes and the limit is 307200, so the write
        // breaks off partway. The limit ends with this block, before the checks read the files and
        // the database.
        Run(view, kRotateRight);
    }
    const QStringList shown = TestPrompter().ShownTexts();
    ASSERT_EQ(shown.size(), 2) << MfTexts(shown);
    EXPECT_EQ(shown[0], "Are you sure you want to delete the Marker?");
    EXPECT_EQ(digestOf(folder.ToQString() + "photo.tif"), before);
    // The user agreed to lose the markers, but they may go only together with a successful turn.
    // As the file kept its old orientation, both markers must still be there.
    EXPECT_EQ(Markers(folder, "photo.tif"), 2);
    EXPECT_EQ(folderFiles(folder), files);
}

// A folder on a file system that is full: a rotation and a save as actual (TIFF and PDF) each fail
// with the system's own words, leave every file as it was and no temporary file behind.
TEST_F(ViewOperations, TurningAndJoiningOnAFullDiskSayWhyAndLeaveNothingBehind)
{
    // The order of declaration matters: the unmounting object below is made later and so destroyed
    // earlier, which frees the mount point before QTemporaryDir deletes the directory.
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    // Mounting needs rights that an ordinary account lacks, so a refusal skips the test instead of
    // failing it. The 3 MB are enough for two pages of 500 * 400 * 3 = 600000 bytes each and the
    // folder's control files.
    if (::mount("tmpfs", mountPoint.path().toUtf8().constData(), "tmpfs", 0, "size=3m") != 0) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    struct Unmount
    {
        QString path;
        // MNT_DETACH takes the file system out of the tree at once, even if the window or the
        // database still has files open on it; a plain unmount would be refused as busy.
        ~Unmount() { ::umount2(path.toUtf8().constData(), MNT_DETACH); }
    } unmount{mountPoint.path()};
    const CString folder = CString::FromQString(mountPoint.path()) + "/";
    WriteTiff(folder, "photo one.tif", 500, 400, 24);
    WriteTiff(folder, "photo 2.tif", 500, 400, 24);
    writeList(folder, "v", {"photo one.tif", "photo 2.tif"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    // What is left is filled (by a file no scan takes for a document).
    {
        QFile filler(folder.ToQString() + ".filler");
        // Filled after the folder was opened, because opening it needs room for its control files.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        // QFile buffers, so write alone can report success for bytes that never reach the disk.
        // The flush forces them out and makes the loop end when the file system has no room left.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QByteArray one = digestOf(folder.ToQString() + "photo one.tif");
    const QStringList files = folderFiles(folder);
    // The expected words come from the C library and not from a literal, so the check holds
    // whatever wording the system uses for this error.
    const QString full = QString::fromUtf8(std::strerror(ENOSPC));

    // Each case is kept as a function so that it runs only after the prompter has been cleared for
    // it. The combination is looked up anew each time, and all three cases work in the same full
    // folder.
    struct
    {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"rotation",
         [&] {
             Select(view, {Combination(view, "photo one.tif")});
             Run(view, kRotateRight);
         }},
        {"save as actual, TIFF",
         [&] {
             Select(view, {Combination(view, "photo one.tif")});
             AnswerDialog("joined", QRVKMAActualCombinationDlg::kTypeMultiTiff);
             Run(view, kSaveAsActual);
         }},
        {"save as actual, PDF",
         [&] {
             Select(view, {Combination(view, "photo one.tif")});
             AnswerDialog("joined", QRVKMAActualCombinationDlg::kTypePdf);
             Run(view, kSaveAsActual);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPrompter().Clear();
        c.run();
        const QStringList shown = TestPrompter().ShownTexts();
        ASSERT_FALSE(shown.isEmpty());
        // Questions may come before the failure, so the reason is looked for in the last text
        // shown.
        EXPECT_TRUE(shown.last().contains(full)) << MfTexts(shown);
        EXPECT_EQ(digestOf(folder.ToQString() + "photo one.tif"), one);
        EXPECT_EQ(folderFiles(folder), files);
    }
}

// Joins the pages named into a multi-page TIFF as Save As Actual does, and kills itself once the
// joined file is written beside its target, before it takes the target's name.
// Arguments: the target, then the pages.
const HelperRegistration joinAndStop("join-and-stop", [](const QStringList& args) {
    MfSetStepObserver([](std::string_view step) {
        // SIGKILL cannot be caught, so no destructor and no cleanup runs. The process ends as in a
        // power cut or a forced end, with the finished temporary file still under its hidden name.
        if (step == "replacing.written") {
            ::kill(::getpid(), SIGKILL);
        }
    });
    MCObCollection pages;
    for (const QString& page : args.mid(1)) {
        auto path = std::make_unique<MCStringObject>();
        path->m_str = CString::FromQString(page);
        // release() gives the string up to the collection; if the unique_ptr kept it, it would be
        // destroyed at the end of this round while the collection still points to it.
        pages.mfAdd(path.release());
    }
    // The line tells the waiting test that the helper has started. It must be flushed, because
    // output into a pipe is held back in a buffer and the kill would throw that away.
    std::printf("joining\n");
    std::fflush(stdout);
    QRVKIMImage::MfCreateMultipageTiff(CString::FromQString(args.value(0)).GetString(), &pages);
    // Reached only if the expected step did not come. The exit code 0 then fails the test's check
    // that the helper was killed.
    return 0;
});

// A join killed before its file took its name leaves the whole joined file under a hidden name
// beside it: the folder's next scan removes it once it is clearly abandoned, and never a temporary
// file that a writer still holds.
TEST_F(ViewOperations, TheScanRemovesWhatAKilledJoinLeftAndNothingAWriterHolds)
{
    const CString folder = NewFolder();
    const QString f = folder.ToQString();
    WriteTiff(folder, "page one.tif", 300, 200, 24);
    WriteTiff(folder, "page 2.tif", 300, 200, 24);
    HelperProcess joiner(QStringLiteral("join-and-stop"),
                         {f + "joined.tif", f + "page one.tif", f + "page 2.tif"});
    // Waiting for this line separates a helper that did not start from one that was killed during
    // the join.
    ASSERT_EQ(joiner.ReadLine().toStdString(), "joining");
    EXPECT_NE(joiner.Wait(), 0) << "not killed";
    QStringList left = QDir(f).entryList({".~joined.tif.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << "the killed join left its file";
    // One page has 300 * 200 * 3 = 180000 bytes of pixels and the joined file holds two, so a file
    // larger than that contains more than the first page.
    EXPECT_GT(QFileInfo(f + left[0]).size(), 300 * 200 * 3) << "of the joined size";
    // One still being written by this program, and a file of the user's of a like name.
    ReplacingFile held(folder + "held.tif");
    QFile mine(f + ".~notes.txt");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    // Both left over a while ago.
    for (const QString& name :
         {left[0], QFileInfo(held.TempPath().ToQString()).fileName(), QString(".~notes.txt")}) {
        // Both the access and the change time are put back by ten minutes. With all three files
        // equally old, age cannot be what saves the two that must stay: one is still held by the
        // living ReplacingFile, the other is the user's own.
        struct timeval times[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        ASSERT_EQ(::utimes((f + name).toUtf8().constData(), times), 0) << name.toStdString();
    }

    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);

    EXPECT_FALSE(QFileInfo::exists(f + left[0])) << "the scan left the killed join's file";
    EXPECT_TRUE(QFileInfo::exists(held.TempPath().ToQString())) << "a file being written went";
    EXPECT_TRUE(QFileInfo::exists(f + ".~notes.txt"));
    EXPECT_FALSE(QFileInfo::exists(f + "joined.tif"));
    // Neither hidden file counts as a document, and the join that was killed must not appear under
    // its target name, so the two source pages are all the folder shows.
    EXPECT_EQ(MfFolderNames(f), (std::vector<std::string>{"page 2.tif", "page one.tif"}));
}

TEST_F(ViewOperations, CancelInTheMiddleOfTurningManyLeavesEachFileTurnedOrAsItWas)
{
    const CString folder = NewFolder();
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) {
        names.push_back(QString::asprintf("p%02d.tif", i).toStdString());
        WriteTiff(folder, QString::fromStdString(names.back()), 300, 100);
    }
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    std::vector<QRVKDI_T_File*> records;
    for (const std::string& name : names) {
        records.push_back(Record(view, name));
    }
    // All twelve are turned in one command, so the progress text counts up to 12 and the step
    // awaited below does occur.
    Select(view, records);
    {
        // Cancel takes effect between files: the image whose step is on show when the button is
        // pressed is still completed. Pressed at "(6/12)", it leaves six files turned and six
        // untouched.
        const CancelAtStep cancel("(6/12)");
        Run(view, kRotateRight);
        EXPECT_TRUE(cancel.clicked());
    }
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()), "Canceled by the user operation.");
    int turned = 0;
    for (const std::string& name : names) {
        const std::string pages = tiffPages(folder.ToQString() + QString::fromStdString(name));
        // A file is either 100x300 or still 300x100. Any other text, "error" included, would mean
        // a file that was cut off in the middle of being written.
        EXPECT_TRUE(pages == "100x300" || pages == "300x100") << name << ": " << pages;
        turned += pages == "100x300" ? 1 : 0;
    }
    EXPECT_EQ(turned, 6);
}

TEST_F(ViewOperations, AFailureMidwayLeavesTheFilesBeforeItTurnedWithThumbnailsAndTheRestAsTheyWere)
{
    const CString folder = NewFolder();
    std::vector<std::string> names;
    for (int i = 1; i <= 8; ++i) {
        names.push_back(QString::asprintf("p%02d.tif", i).toStdString());
        WriteTiff(folder, QString::fromStdString(names.back()), 300, 100);
    }
    // p04 is a photograph whose turned form (700 KB) cannot be written; the others are small scans.
    WriteTiff(folder, "p04.tif", 600, 400, 24);
    // One marked page before it and one after, both answered Yes.
    Describe(folder, "p02.tif", nullptr, nullptr, {}, true);
    Describe(folder, "p06.tif", nullptr, nullptr, {}, true);
    // The questions for both marked pages are answered here, and both are put before the failure
    // at p04 is reported, although p06 comes after it in the order of writing.
    TestPrompter().PlanAnswers({IDYES, IDYES});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    std::map<std::string, QByteArray> before;
    std::vector<QRVKDI_T_File*> records;
    for (const std::string& name : names) {
        // The digests are taken after p04 was replaced by the photograph, so they describe the
        // files exactly as the command finds them.
        before[name] = digestOf(folder.ToQString() + QString::fromStdString(name));
        records.push_back(Record(view, name));
    }
    const QStringList files = folderFiles(folder);
    Select(view, records);
    {
        const FileSizeLimit full(300 * 1024);
        // The small 1-bit pages stay far below the limit of 307200 bytes and can be written; p04
        // turned needs 720000 and is the one that fails, as the fourth of eight.
        Run(view, kRotateRight);
    }
    // Two questions, then the failure.
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 3) << MfTexts(TestPrompter().ShownTexts());
    EXPECT_EQ(Markers(folder, "p02.tif"), 0);
    // p06 was answered Yes too, but the command stopped before its file was written, so its
    // markers must survive. Those of p02 went with its completed turn.
    EXPECT_EQ(Markers(folder, "p06.tif"), 2);
    for (size_t i = 0; i < names.size(); ++i) {
        const QString path = folder.ToQString() + QString::fromStdString(names[i]);
        SCOPED_TRACE(names[i]);
        // Counting from 0, the indices 0 to 2 are p01 to p03, the files written before p04 failed.
        if (i < 3) {
            EXPECT_EQ(tiffPages(path), "100x300");
            // Its thumbnail is of the turned file: the stored identity ends with its size.
            const auto attr = MfFolderRows(
                folder.ToQString(), "SELECT STR_ATTR FROM T_BLOB WHERE NUM_KIND = 1 AND DBL_ID IN (SELECT DBL_LID "
                                    "FROM T_LINK WHERE NUM_RKIND = 5 AND NUM_LKIND = 4 AND DBL_RID IN (SELECT "
                                    "DBL_ID FROM T_FILE WHERE STR_FILENAME = '" +
                                        names[i] + "'))");
            ASSERT_EQ(attr.size(), 1u);
            EXPECT_TRUE(QString::fromStdString(attr[0]).endsWith("," + QString::number(QFileInfo(path).size())))
                << attr[0];
        } else {
            // The failed one and those after it were turned ahead in memory only.
            EXPECT_EQ(digestOf(path), before[names[i]]);
        }
    }
    EXPECT_EQ(folderFiles(folder), files);
}

// ---- stacking -------------------------------------------------------------------------------------------

TEST_F(ViewOperations, StackingThreeDocumentsMakesOneCombinationInTheirOrderWhereTheLastStood)
{
    const CString folder = NewFolder();
    for (const char* name : {"0.tif", "A.tif", "B.tif", "C.tif", "D.tif"}) {
        WriteTiff(folder, name, 80, 60);
    }
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {Record(view, "A.tif")});
    // Stacking needs at least two entries, so with a single document selected the command is off.
    EXPECT_FALSE(Enabled(view, kStackDocuments));
    Select(view, {Record(view, "A.tif"), Record(view, "B.tif"), Record(view, "C.tif")});
    EXPECT_TRUE(Enabled(view, kStackDocuments));

    Run(view, kStackDocuments);
    EXPECT_EQ(listFiles(folder), std::vector<std::string>{"A.tif B.tif C.tif"});
    for (QRVKMAILVControlBase* c : std::initializer_list<QRVKMAILVControlBase*>{
             &view->mfGetThumbnailControl(), &view->mfGetListControl()}) {
        EXPECT_EQ(Shown(view, *c).size(), 3u);
    }
    // The new combination takes the place of C.tif, the last one selected, between 0.tif and
    // D.tif, and begins by showing its page 1.
    EXPECT_EQ(Shown(view, view->mfGetThumbnailControl()),
              (std::vector<std::string>{"0.tif", "[A.tif B.tif C.tif]@1", "D.tif"}));
    EXPECT_EQ(view->mfGetFileCollection()->mfGetEntry(), 3);
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty()) << MfTexts(TestPrompter().ShownTexts());

    // A plain document stacked onto the combination goes in at its shown page.
    QRVKDI_T_FileVC* combination = Combination(view, "A.tif");
    ASSERT_NE(combination, nullptr);
    ShowPage(view, combination, 2);
    // The combination is the target, though it was selected second. 0.tif goes in at position 2,
    // the page on show, and pushes B.tif back; the shown page stays 2 and so now shows the
    // newcomer.
    Select(view, {Record(view, "0.tif"), combination});
    Run(view, kStackDocuments);
    EXPECT_EQ(listFiles(folder), std::vector<std::string>{"A.tif 0.tif B.tif C.tif"});
    EXPECT_EQ(Shown(view, view->mfGetThumbnailControl()),
              (std::vector<std::string>{"[A.tif 0.tif B.tif C.tif]@2", "D.tif"}));
}

TEST_F(ViewOperations, TwoCombinationsMergeIntoTheSecondAtItsShownPage)
{
    const CString folder = NewFolder();
    for (const char* name : {"v1a.tif", "v1b.tif", "v2a.tif", "v2b.tif", "v2c.tif"}) {
        WriteTiff(folder, name, 80, 60);
    }
    writeList(folder, "v1", {"v1a.tif", "v1b.tif"});
    writeList(folder, "v2", {"v2a.tif", "v2b.tif", "v2c.tif"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    QRVKDI_T_FileVC* v1 = Combination(view, "v1a.tif");
    QRVKDI_T_FileVC* v2 = Combination(view, "v2a.tif");
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    ShowPage(view, v1, 2);
    ShowPage(view, v2, 3);
    // The second selected combination takes in the first. v2 shows page 3, so the pages of v1 go
    // in before v2c. The merged combination goes on showing the page that v1 showed, its second:
    // with v1a now at position 3, v1b is page 4.
    Select(view, {v1, v2});

    Run(view, kStackDocuments);
    EXPECT_EQ(listFiles(folder), std::vector<std::string>{"v2a.tif v2b.tif v1a.tif v1b.tif v2c.tif"});
    // The merged pages must not remain listed in the old place as well, so the list file of v1 has
    // to be gone and not merely emptied.
    EXPECT_FALSE(QFile::exists(folder.ToQString() + ".v1" + QRVKDIDirSpace::MMVCFILE_EXT));
    EXPECT_EQ(Shown(view, view->mfGetListControl()).size(), 1u);
    EXPECT_EQ(Shown(view, view->mfGetThumbnailControl()),
              std::vector<std::string>{"[v2a.tif v2b.tif v1a.tif v1b.tif v2c.tif]@4"});
}

TEST_F(ViewOperations, UnstackingTakesTheShownPageOutOrTheWholeCombinationApart)
{
    const CString folder = NewFolder();
    for (const char* name : {"m1.tif", "m2.tif", "m3.tif"}) {
        WriteTiff(folder, name, 80, 60);
    }
    writeList(folder, "v", {"m1.tif", "m2.tif", "m3.tif"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    QRVKDI_T_FileVC* combination = Combination(view, "m1.tif");
    ASSERT_NE(combination, nullptr);
    Select(view, {combination});
    EXPECT_TRUE(Enabled(view, kUnstackDocument));
    EXPECT_TRUE(Enabled(view, kUnstackCurrentPage));
    EXPECT_TRUE(Enabled(view, kSaveAsActual));
    // Page 2 is m2.tif, the one the next command takes out. The shown page then stays 2, which is
    // now m3.tif.
    ShowPage(view, combination, 2);

    Run(view, kUnstackCurrentPage);
    EXPECT_EQ(listFiles(folder), std::vector<std::string>{"m1.tif m3.tif"});
    EXPECT_EQ(Shown(view, view->mfGetThumbnailControl()),
              (std::vector<std::string>{"[m1.tif m3.tif]@2", "m2.tif"}));
    EXPECT_EQ(Shown(view, view->mfGetListControl()).size(), 2u);

    // Two members left: the page comes out with the last one, and the combination is gone.
    Select(view, {combination});
    Run(view, kUnstackCurrentPage);
    // A combination needs two members. Taking one out of the last two leaves no list to keep, so
    // its file is removed and all three images stand alone again.
    EXPECT_TRUE(listFiles(folder).empty());
    std::vector<std::string> shown = Shown(view, view->mfGetThumbnailControl());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"m1.tif", "m2.tif", "m3.tif"}));

    Select(view, {Record(view, "m1.tif"), Record(view, "m2.tif")});
    Run(view, kStackDocuments);
    // The first combination was dissolved, so the old pointer must not be used any further; the
    // new one is fetched from the view.
    combination = Combination(view, "m1.tif");
    ASSERT_NE(combination, nullptr);
    Select(view, {combination});
    view->mfShowMode(QRVKMAThumbnailView::kModeList, false);
    // Selected again because the list control is now the current one. In list mode no single page
    // is on show to be taken out, so only the whole combination can be taken apart.
    Select(view, {combination});
    EXPECT_FALSE(Enabled(view, kUnstackCurrentPage));
    EXPECT_TRUE(Enabled(view, kUnstackDocument));
    Run(view, kUnstackDocument);
    EXPECT_TRUE(listFiles(folder).empty());
    EXPECT_EQ(view->mfGetFileCollection()->mfGetEntry(), 3);
}

// ---- format change --------------------------------------------------------------------------------------

TEST_F(ViewOperations, FormatChangeOfACombinationMakesNewDocumentsAndACombinationOfThem)
{
    const CString folder = NewFolder();
    for (const char* name : {"s1.jpg", "s2.jpg", "s3.jpg"}) {
        MfWritePage(folder.ToQString() + name, Qt::blue);
    }
    MfWritePage(folder.ToQString() + "solo.jpg", Qt::green);
    WritePdf(folder, "x.pdf");
    WritePdf(folder, "y.pdf");
    // The PDF stands between the images on purpose: it cannot be converted, which brings up the
    // question, and it must drop out without disturbing the order of the others.
    writeList(folder, "v", {"s1.jpg", "x.pdf", "s2.jpg", "s3.jpg"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {Combination(view, "s1.jpg")});

    TestPrompter().PlanAnswers({IDYES});
    MfAnswerNextModal([](QWidget* dialog) {
        // Both boxes are set by the data of their entries. The format chosen here is the one that
        // yields the .tif files checked below; 12000, used later, yields a PDF.
        selectData(control<QComboBox>(dialog, QRVKIMFormatChangeDlg::IDC_FORMAT), 10001);
        selectData(control<QComboBox>(dialog, QRVKIMFormatChangeDlg::IDC_BITDEPTH), 14001);
        control<QPushButton>(dialog, 1)->click();
    });
    Run(view, kFormatChange);
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()),
              "Cannot perform format conversion on one or more of the files selected. Continue anyway?");
    for (const char* name : {"s1.tif", "s2.tif", "s3.tif"}) {
        EXPECT_EQ(tiffPages(folder.ToQString() + name), "170x220") << name;
    }
    EXPECT_EQ(MfFolderNames(folder.ToQString()),
              (std::vector<std::string>{"s1.jpg", "s1.tif", "s2.jpg", "s2.tif", "s3.jpg", "s3.tif",
                                        "solo.jpg", "x.pdf", "y.pdf"}));
    // The old combination keeps all four members, while the new one lists just the three converted
    // files, in the order of their sources.
    EXPECT_EQ(listFiles(folder),
              (std::vector<std::string>{"s1.jpg x.pdf s2.jpg s3.jpg", "s1.tif s2.tif s3.tif"}));
    // The views took in the new documents from the broadcast, as one new combination.
    EXPECT_TRUE(MfWaitFor([&] { return Combination(view, "s1.tif") != nullptr; }));

    // One document gives one new document and no combination.
    TestPrompter().Clear();
    Select(view, {Record(view, "solo.jpg")});
    MfAnswerNextModal([](QWidget* dialog) {
        selectData(control<QComboBox>(dialog, QRVKIMFormatChangeDlg::IDC_FORMAT), 12000);
        control<QPushButton>(dialog, 1)->click();
    });
    Run(view, kFormatChange);
    EXPECT_EQ(pdfPages(folder.ToQString() + "solo.pdf"), 1);
    EXPECT_EQ(listFiles(folder).size(), 2u);
    // Nine documents were there after the first conversion, and solo.pdf makes ten. The number of
    // lists stays at two, since a single result needs no combination.
    EXPECT_EQ(MfFolderNames(folder.ToQString()).size(), 10u);

    // A PDF is no image to convert.
    TestPrompter().Clear();
    Select(view, {Record(view, "y.pdf")});
    // No dialog answer is planned, because with nothing to convert the command stops at the
    // message before it asks for a format.
    Run(view, kFormatChange);
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()), "There is no image file");
}

// Each new file of a format change is its source in another format: it takes its keywords, comment
// and searchable text, from a stack made with Stack Documents as from a document.
TEST_F(ViewOperations, FormatChangeGivesEachNewDocumentItsSourcesInformation)
{
    const CString folder = NewFolder();
    const QString f = folder.ToQString();
    MfWritePage(f + "invoice 1.jpg", Qt::blue);
    MfWritePage(f + "invoice 2 ÄÖ.jpg", Qt::red);
    MfWritePage(f + "letter.jpg", Qt::green);
    Describe(folder, "invoice 1.jpg", "first page", "Invoice 4711", {"Tax", "2026"}, false);
    Describe(folder, "invoice 2 ÄÖ.jpg", "second page", "Total 12,00", {"Tax", "Paid"}, false);
    // The comment of 300 characters checks that a long text is carried over in full. The temporary
    // string lives until the call returns, which is long enough for the pointer taken from it.
    Describe(folder, "letter.jpg", std::string(300, 'c').c_str(), "Dear", {"Post"}, false);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {Record(view, "invoice 1.jpg"), Record(view, "invoice 2 ÄÖ.jpg")});
    Run(view, kStackDocuments);
    // Each call prepares the answer for one dialog, so it is called again before every run of the
    // command.
    const auto toTiff = [] {
        MfAnswerNextModal([](QWidget* dialog) {
            selectData(control<QComboBox>(dialog, QRVKIMFormatChangeDlg::IDC_FORMAT), 10001);
            selectData(control<QComboBox>(dialog, QRVKIMFormatChangeDlg::IDC_BITDEPTH), 14001);
            control<QPushButton>(dialog, 1)->click();
        });
    };
    struct
    {
        const char* what;
        std::function<void()> select;
        std::vector<std::pair<std::string, std::string>> made; // new file, its information
    } cases[] = {
        {"a stack",
         [&] { Select(view, {Combination(view, "invoice 1.jpg")}); },
         {{"invoice 1.tif", "keywords 2026 Tax | tag first page | markers  | thumbnail "},
          {"invoice 2 ÄÖ.tif", "keywords Paid Tax | tag second page | markers  | thumbnail "}}},
        {"a document",
         [&] { Select(view, {Record(view, "letter.jpg")}); },
         {{"letter.tif", "keywords Post | tag " + std::string(300, 'c') + " | markers  | thumbnail "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.select();
        toTiff();
        Run(view, kFormatChange);
        for (const auto& [name, info] : c.made) {
            EXPECT_EQ(tiffPages(f + QString::fromStdString(name)), "170x220") << name;
            // The keywords read back sorted, so "Tax" and "2026" appear as "2026 Tax". Nothing
            // after "markers" and "thumbnail" means that the new document has neither yet.
            EXPECT_EQ(MfDocumentInfo(f, name), info) << name;
        }
    }
    EXPECT_EQ(listFiles(folder),
              (std::vector<std::string>{"invoice 1.jpg invoice 2 ÄÖ.jpg", "invoice 1.tif invoice 2 ÄÖ.tif"}));
    // Each text is there twice, once for the source and once for the new document, so three
    // sources make six rows. A new document that shared or took over its source's row would give
    // fewer.
    EXPECT_EQ(MfFolderRows(f, "SELECT STR_SRCHTXT FROM T_SRCHTXT ORDER BY STR_SRCHTXT"),
              (std::vector<std::string>{"Dear", "Dear", "Invoice 4711", "Invoice 4711", "Total 12,00",
                                        "Total 12,00"}));
    // The new file is entered by the command and may be met again by a scan of the folder; it must
    // still have one row only.
    EXPECT_EQ(MfCountInDatabase(folder, "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'letter.tif';"), 1);
}

TEST_F(ViewOperations, CancelHalfwayThroughConvertingTwentyFilesLeavesEveryFileWhole)
{
    const CString folder = NewFolder();
    QStringList members;
    std::map<QString, QByteArray> sources;
    for (int i = 1; i <= 20; ++i) {
        const QString name = QString::asprintf("scan%02d.jpg", i);
        // The hues run from 17 to 340, below the 360 of a full circle, so each page has a colour
        // of its own and the digests can tell the files apart.
        MfWritePage(folder.ToQString() + name, QColor::fromHsv(i * 17, 200, 200), 850, 1100);
        members << name;
        sources[name] = digestOf(folder.ToQString() + name);
    }
    writeList(folder, "v", members);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {Combination(view, "scan01.jpg")});

    MfAnswerNextModal([](QWidget* dialog) {
        selectData(control<QComboBox>(dialog, QRVKIMFormatChangeDlg::IDC_FORMAT), 10001);
        selectData(control<QComboBox>(dialog, QRVKIMFormatChangeDlg::IDC_BITDEPTH), 14002);
        control<QPushButton>(dialog, 1)->click();
    });
    {
        // As with turning, the file on show is still completed after Cancel, so ten of the twenty
        // targets exist afterwards.
        const CancelAtStep cancel("(10/20)");
        Run(view, kFormatChange);
        EXPECT_TRUE(cancel.clicked());
    }
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()), "Canceled by the user operation.");
    int converted = 0;
    for (const auto& [name, digest] : sources) {
        EXPECT_EQ(digestOf(folder.ToQString() + name), digest) << name.toStdString();
        const QString target = folder.ToQString() + QString(name).replace(".jpg", ".tif");
        // A target may be missing, but one that exists must be complete, with its full size
        // readable by tiffinfo.
        if (QFile::exists(target)) {
            ++converted;
            EXPECT_EQ(tiffPages(target), "850x1100") << target.toStdString();
        }
    }
    EXPECT_EQ(converted, 10);
    // Nothing half written lies about, and what was written is filed as a combination of its own.
    EXPECT_EQ(documentFiles(folder), 30) << folderFiles(folder).join(" ").toStdString();
    // One list is the original combination of twenty, the other that of the ten new files.
    EXPECT_EQ(listFiles(folder).size(), 2u);
    EXPECT_EQ(MfFolderNames(folder.ToQString()).size(), 30u);
}

// ---- search ---------------------------------------------------------------------------------------------

TEST_F(ViewOperations, TheSearchFromAFolderWindowSearchesThatFolderOnly)
{
    const CString here = NewFolder();
    const CString other = NewFolder();
    WriteTiff(here, "a.tif", 80, 60);
    WriteTiff(here, "b.tif", 80, 60);
    WriteTiff(other, "c.tif", 80, 60);
    Describe(here, "a.tif", "tax 2026", nullptr, {}, false);
    Describe(here, "b.tif", "holiday", nullptr, {}, false);
    Describe(other, "c.tif", "tax 2025", nullptr, {}, false);
    QRVKMAThumbnailView* view = Open(here);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> found;
    // Stands in for the result window, so that the search ends here with its results. They are
    // owned by the parameter and freed when the lambda returns, so only their names are copied
    // out.
    MfSetSearchWindowOpener([&](std::unique_ptr<MCObCollection> results) -> BOOL {
        for (MCObIterator it(results.get()); !it.mfIsOver(); it.mfNext()) {
            found.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().str());
        }
        return 1;
    });
    EXPECT_TRUE(Enabled(view, kSearch));
    MfAnswerNextModal([](QWidget* dialog) {
        control<QCheckBox>(dialog, QRVKMASearchDialog::IDC_USETAG)->setChecked(true);
        control<QPlainTextEdit>(dialog, QRVKMASearchDialog::IDC_TAGEDIT)->setPlainText("tax");
        control<QPushButton>(dialog, QRVKMASearchDialog::IDC_SEARCH)->click();
    });
    Run(view, kSearch);
    // The opener is set for the whole program and holds a reference to the local list above, so it
    // must be taken back before this test returns.
    MfSetSearchWindowOpener(nullptr);
    // c.tif also has "tax" in its comment and would be found if the search left the window's
    // folder; b.tif lies in the folder but does not match.
    EXPECT_EQ(found, std::vector<std::string>{"a.tif"});
}

// ---- save as actual --------------------------------------------------------------------------------------

class SaveAsActual : public ViewOperations
{
protected:
    // t1.tif (2 pages), t2.tif (1) and p.pdf as one combination; comments "abc" and "def".
    QRVKMAThumbnailView* OpenCombination(bool markers = false)
    {
        // The files, their information and the list are all written before Open, so the view loads
        // a finished combination. It is left selected, ready for the command. If the window did
        // not open, nullptr goes back to the test, which checks for it.
        m_folder = NewFolder();
        WriteTiff(m_folder, "t1.tif", 120, 90, 1, 2);
        WriteTiff(m_folder, "t2.tif", 100, 80, 8);
        WritePdf(m_folder, "p.pdf");
        // The trailing space is deliberate: texts are joined without a separator, so "first " and
        // "second" give "first second", just as the comments "abc" and "def" give "abcdef".
        Describe(m_folder, "t1.tif", "abc", "first ", {"Tax", "2026"}, markers);
        Describe(m_folder, "t2.tif", "def", "second", {"Tax", "Paid"}, false);
        writeList(m_folder, "v", {"t1.tif", "p.pdf", "t2.tif"});
        QRVKMAThumbnailView* view = Open(m_folder);
        if (view) {
            Select(view, {Combination(view, "t1.tif")});
        }
        return view;
    }
    std::string Info(const char* name) const { return MfDocumentInfo(m_folder.ToQString(), name); }
    std::string SearchText(const char* name) const
    {
        // Goes from the file name to its row, over the link table to the text. "none" tells a
        // document without a text from one whose text is empty.
        const auto rows =
            MfFolderRows(m_folder.ToQString(),
                         std::string("SELECT STR_SRCHTXT FROM T_SRCHTXT WHERE DBL_ID IN (SELECT DBL_LID "
                                     "FROM T_LINK WHERE NUM_LKIND = 6 AND DBL_RID = (SELECT DBL_ID FROM "
                                     "T_FILE WHERE STR_FILENAME = '") +
                             name + "'))");
        return rows.empty() ? "none" : rows[0];
    }

    // Filled by OpenCombination, which must run before Info, SearchText or any other use of the
    // folder.
    CString m_folder;
};

TEST_F(SaveAsActual, TheImageMembersBecomeOneTiffWithTheirCommentsTextsAndKeywordsJoined)
{
    QRVKMAThumbnailView* view = OpenCombination();
    ASSERT_NE(view, nullptr);
    // The combination contains a PDF, which cannot be joined, so the command asks whether to go on
    // with the images alone.
    TestPrompter().PlanAnswers({IDYES});
    AnswerDialog("joined", QRVKMAActualCombinationDlg::kTypeMultiTiff);
    Run(view, kSaveAsActual);
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()),
              "Are you sure you want to perform Actual combination (image file only) ?");
    // Two pages come from t1.tif and one from t2.tif, in the order of the members, with p.pdf left
    // out. The keyword "Tax", which both sources have, appears once in the result.
    EXPECT_EQ(tiffPages(m_folder.ToQString() + "joined.tif"), "120x90 120x90 100x80");
    EXPECT_EQ(Info("joined.tif"), "keywords 2026 Paid Tax | tag abcdef | markers  | thumbnail ");
    EXPECT_EQ(SearchText("joined.tif"), "first second");
    // The combination and its members stay as they were.
    EXPECT_EQ(listFiles(m_folder), std::vector<std::string>{"t1.tif p.pdf t2.tif"});
    EXPECT_EQ(Info("t1.tif"), "keywords 2026 Tax | tag abc | markers  | thumbnail ");

    TestPrompter().Clear();
    Select(view, {Combination(view, "t1.tif")});
    TestPrompter().PlanAnswers({IDYES});
    AnswerDialog("joined", QRVKMAActualCombinationDlg::kTypePdf);
    Run(view, kSaveAsActual);
    // The same three image pages again: p.pdf is left out of a joined PDF as well.
    EXPECT_EQ(pdfPages(m_folder.ToQString() + "joined.pdf"), 3);
    EXPECT_EQ(Info("joined.pdf"), "keywords 2026 Paid Tax | tag abcdef | markers  | thumbnail ");
}

TEST_F(SaveAsActual, AnExistingTargetIsKeptOnNoAndOnAFailedWriteAndReplacedWholeOnYes)
{
    QRVKMAThumbnailView* view = OpenCombination(true);
    ASSERT_NE(view, nullptr);
    // The old target: a document of its own with markers and a comment.
    WriteTiff(m_folder, "old.tif", 400, 300, 24);
    Describe(m_folder, "old.tif", "old one", "old text", {"Old", "Kept"}, true);
    // old.tif was written with the window already open, so the view learns of it only through this
    // rescan, which must report that one document.
    ASSERT_EQ(view->mfRescanFolder(), 1);
    const QByteArray old = digestOf(m_folder.ToQString() + "old.tif");
    const std::string oldInfo = Info("old.tif");
    const QStringList files = folderFiles(m_folder);

    struct
    {
        const char* name;
        std::initializer_list<int> answers;
        bool limited;
        const char* lastText;
    } cases[] = {
        {"marker question answered No", {IDNO}, false, nullptr},
        {"existence question answered No", {IDYES, IDYES, IDNO}, false, nullptr},
        {"the write fails", {IDYES, IDYES, IDYES}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrompter().Clear();
        Select(view, {Combination(view, "t1.tif")});
        TestPrompter().PlanAnswers(c.answers);
        // With No to the first question the command ends before its dialog opens. An answer
        // prepared for it would stay behind and be used up by the dialog of the next case.
        if (c.answers.size() > 1) {
            AnswerDialog("old", QRVKMAActualCombinationDlg::kTypeMultiTiff);
        }
        {
            // The joined pages (about 600 KB at 24 bits) cannot be written; the database still can.
            std::unique_ptr<FileSizeLimit> full;
            if (c.limited) {
                // Enlarged before the limit is set, since this write would break it too: 500 * 400
                // * 3 = 600000 bytes against 307200. The file keeps its new size, which is why the
                // successful run at the end has a last page of 500x400.
                WriteTiff(m_folder, "t2.tif", 500, 400, 24);
                full = std::make_unique<FileSizeLimit>(300 * 1024);
            }
            // The limit, where there is one, ends with this block, so the checks below run without
            // it.
            Run(view, kSaveAsActual);
        }
        EXPECT_EQ(digestOf(m_folder.ToQString() + "old.tif"), old);
        EXPECT_EQ(Info("old.tif"), oldInfo);
        EXPECT_EQ(folderFiles(m_folder), files);
    }
    // The prompter was cleared at the start of each case, so this counts the last one alone: three
    // questions answered Yes and then the message of the failed write.
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 4) << MfTexts(TestPrompter().ShownTexts());

    TestPrompter().Clear();
    Select(view, {Combination(view, "t1.tif")});
    // The answers are used in the order in which the questions come: the markers of t1.tif, the
    // images alone, and the existing old.tif.
    TestPrompter().PlanAnswers({IDYES, IDYES, IDYES});
    AnswerDialog("old", QRVKMAActualCombinationDlg::kTypeMultiTiff);
    Run(view, kSaveAsActual);
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()),
              "The existing marker will be lost after the actual combination.  Do you want to perform? / "
              "Are you sure you want to perform Actual combination (image file only) ? / "
              "old.tif already exists. Do you still want to continue?");
    EXPECT_EQ(tiffPages(m_folder.ToQString() + "old.tif"), "120x90 120x90 500x400");
    // The replaced document keeps nothing of the old one (its keywords, markers, comment and text)
    // and shows the new file's thumbnail.
    EXPECT_EQ(Info("old.tif"), "keywords 2026 Paid Tax | tag abcdef | markers  | thumbnail 1");
    EXPECT_EQ(SearchText("old.tif"), "first second");
    EXPECT_EQ(MfCountInDatabase(m_folder, "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'old.tif';"), 1);
}

TEST_F(SaveAsActual, TheDialogOffersAFreeNameAndRefusesNamesThatAreNoPlainFileName)
{
    const CString folder = NewFolder();
    const CString free = QRVKMAActualCombinationDlg::mfMakeDefaultName(folder);
    EXPECT_TRUE(QRegularExpression("^QRVK_\\d{14}0$").match(free.ToQString()).hasMatch()) << free.str();
    // An empty file is enough to make the name taken, whatever it contains, and one with the
    // extension .pdf already counts.
    QFile taken(folder.ToQString() + free.ToQString() + ".pdf");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const CString next = QRVKMAActualCombinationDlg::mfMakeDefaultName(folder);
    EXPECT_NE(next, free);

    QRVKMAActualCombinationDlg dialog;
    dialog.mfSetFolder(folder.GetString());
    // Shown without exec(), so the test itself can work the controls step by step and read
    // result() after OK has closed the dialog.
    dialog.show();
    auto* name = control<QLineEdit>(&dialog, QRVKMAActualCombinationDlg::IDC_NAME);
    auto* type = control<QComboBox>(&dialog, QRVKMAActualCombinationDlg::IDC_TYPE);
    auto* compression = control<QComboBox>(&dialog, QRVKMAActualCombinationDlg::IDC_COMPRESSION);
    auto* ok = control<QPushButton>(&dialog, 1);
    EXPECT_FALSE(name->text().isEmpty());
    EXPECT_EQ(type->currentText(), "Pdf");
    EXPECT_TRUE(compression->isEnabled());
    selectData(type, QRVKMAActualCombinationDlg::kTypeMultiTiff);
    // The compression applies to the PDF only, so its box must follow the type in both directions.
    EXPECT_FALSE(compression->isEnabled());
    selectData(type, QRVKMAActualCombinationDlg::kTypePdf);
    EXPECT_TRUE(compression->isEnabled());
    name->setText("   ");
    // A name of blanks is no name, so OK is off; one other character is enough to turn it on,
    // whatever blanks stand before it.
    EXPECT_FALSE(ok->isEnabled());
    name->setText(" x");
    EXPECT_TRUE(ok->isEnabled());

    // These names can be typed and leave OK enabled; they are refused on the click, with one
    // message each, and the dialog stays open for a correction. A separator or ".." would lead out
    // of the folder.
    for (const char* bad : {"../escape", "a/b", "line\nbreak", ".."}) {
        SCOPED_TRACE(bad);
        TestPrompter().Clear();
        name->setText(bad);
        ok->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(TestPrompter().ShownTexts().size(), 1);
    }
    name->setText("  report 2026 ");
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The blanks around the name are cut off, while the one inside it stays.
    EXPECT_EQ(dialog.m_strFileName, "report 2026");
    EXPECT_EQ(dialog.m_nType, QRVKMAActualCombinationDlg::kTypePdf);
    EXPECT_EQ(dialog.m_nCompression, 10);
}

} // namespace
