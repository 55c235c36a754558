// The folder windows' data transfer on real managed folders: the drop-effect table, keywords and
// comments pasted onto documents, files from a file manager's clipboard and back, renaming and
// deleting documents with their information.
#include "mainapp/filing/QRVKMADataTransfer.h"
#include "mainapp/filing/tests/FilingTestFixture.h"

#include "addons/dragdrop/QRVKDDDataObject.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "platform/mfc/CObList.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <sys/stat.h>

namespace {

using DataTransfer = FilingTest;

// The system's data of one kind holding clones of records, as a copy or drag offers it.
std::unique_ptr<QMimeData> Offered(int32_t kind, const std::vector<QRVKDI_T_File*>& records,
                                   const std::vector<const char*>& keywords = {}, WORD space = 0)
{
    // Builds the data in the order the source needs: entries first, then the cached form for the
    // kind, then the mime data. The tests use kind 1 for documents and kind 3 for keywords.
    QRVKMADataSource source(0);
    for (QRVKDI_T_File* record : records) {
        // The source gets a clone and takes it over, so the caller's record is neither changed nor
        // freed here.
        source.mfAdd(record->mfClone().release());
    }
    for (const char* name : keywords) {
        auto* keyword = new QRVKDI_T_Keyword(space);
        keyword->m_strViewName = name;
        source.mfAdd(keyword);
    }
    source.mfCacheData(kind);
    // The caller owns the result, which is still used after the local source has been destroyed.
    return std::unique_ptr<QMimeData>(source.mfCreateMimeData());
}

// The paths are not checked, so a test can also offer a folder or a file that does not exist.
std::unique_ptr<QMimeData> ShellFiles(const std::vector<QString>& paths)
{
    auto data = std::make_unique<QMimeData>();
    std::vector<CString> files;
    for (const QString& path : paths) {
        files.push_back(CString::FromQString(path));
    }
    MfSetFileDropData(*data, files, DROPEFFECT_NONE);
    return data;
}

TEST_F(DataTransfer, TheDropEffectFollowsTheFileSystemAndTheKeys)
{
    QRVKDI_T_File& scan = Document("scan.tif");
    QRVKDI_T_File& other = Document("other.tif");
    QTemporaryDir outside;
    const QString here = outside.path() + "/here.pdf";
    // Creates an empty file and closes it at once. The file has to exist, because the answer
    // depends on where it lies and a missing one is refused.
    QFile(here).open(QIODevice::WriteOnly);
    // /dev/shm is a file system of its own on Linux: files there copy.
    struct stat shm;
    struct stat tmp;
    ASSERT_EQ(::stat("/dev/shm", &shm), 0);
    // Two paths are on the same file system when their device numbers are equal. The assertion
    // below stops the test where /dev/shm is no separate one, as the copy cases would then expect
    // the wrong effect.
    ASSERT_EQ(::stat(m_a.toUtf8().constData(), &tmp), 0);
    ASSERT_NE(shm.st_dev, tmp.st_dev) << "needs /dev/shm on another file system";
    QTemporaryDir shmDir(QStringLiteral("/dev/shm/qrvk-XXXXXX"));
    const QString away = shmDir.path() + "/away.pdf";
    QFile(away).open(QIODevice::WriteOnly);

    // The effects are the OLE values: 0 is none, 1 is copy and 2 is move. One file from another
    // file system is enough to turn the whole set into a copy, and a folder or a missing file
    // refuses it. Keywords that are pasted, and not dropped, need a selection to go onto, and
    // paste special needs a selection and exactly one source document.
    struct Case
    {
        const char* what;
        std::unique_ptr<QMimeData> data;
        bool fromDrop;
        bool special;
        bool selection;
        BOOL ok;
        int32_t effect;
    };
    Case cases[] = {
        {"files of the folder's file system", ShellFiles({here}), true, false, false, true, 2},
        {"a file of another file system", ShellFiles({away}), true, false, false, true, 1},
        {"one of each", ShellFiles({here, away}), true, false, false, true, 1},
        {"a folder among them", ShellFiles({here, outside.path()}), true, false, false, false, 0},
        {"a file that is gone", ShellFiles({outside.path() + "/gone.pdf"}), true, false, false, false, 0},
        {"documents of the system", Offered(1, {&scan}), true, false, false, true, 2},
        {"keywords dropped", Offered(3, {}, {"Tax"}, m_spaceA->mfGetId()), true, false, false, true, 1},
        {"keywords pasted onto a selection", Offered(3, {}, {"Tax"}, m_spaceA->mfGetId()), false, false, true,
         true, 1},
        {"keywords pasted onto nothing", Offered(3, {}, {"Tax"}, m_spaceA->mfGetId()), false, false, false,
         false, 0},
        {"paste special of one document", Offered(1, {&scan}), false, true, true, true, 1},
        {"paste special without a selection", Offered(1, {&scan}), false, true, false, false, 0},
        {"paste special of two documents", Offered(1, {&scan, &other}), false, true, true, false, 0},
        {"paste special of plain files", ShellFiles({here}), false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at -1, a value no case expects, so an expected 0 also shows that the function
        // wrote the effect when it refused.
        int32_t effect = -1;
        EXPECT_EQ(MfIsPasteData(c.data.get(), effect, c.fromDrop, c.special, c.selection,
                                CString::FromQString(m_b)),
                  c.ok);
        EXPECT_EQ(effect, c.effect);
    }
    int32_t effect = -1;
    EXPECT_FALSE(MfIsPasteData(ShellFiles({here}).get(), effect, true, false, false, CString()))
        << "a window without a folder takes nothing";

    // Shift asks for a move and Control for a copy. With both held Control wins: an effect of 2
    // with both keys becomes 1. Without a key the effect stays as it was.
    struct Keys
    {
        int32_t effect;
        int32_t keys;
        int32_t expected;
    };
    for (const Keys& k :
         {Keys{2, 0, 2}, Keys{1, 0, 1}, Keys{1, QRVKMA_KEY_SHIFT, 2}, Keys{2, QRVKMA_KEY_CONTROL, 1},
          Keys{2, QRVKMA_KEY_SHIFT | QRVKMA_KEY_CONTROL, 1}}) {
        EXPECT_EQ(MfApplyDropKeys(k.effect, k.keys), k.expected) << k.effect << " " << k.keys;
    }
}

TEST_F(DataTransfer, KeywordsAndCommentsGoOntoTheTargetsOnly)
{
    QRVKDI_T_File& first = Document("first.tif");
    QRVKDI_T_File& second = Document("second.tif");
    Document("untouched.tif");
    // The last argument keeps the collection from owning its entries. The records belong to the
    // fixture and would otherwise be freed twice.
    MCObCollection targets(std::make_unique<CObList>(), 0, nullptr, false);
    targets.mfAdd(&first);
    targets.mfAdd(&second);
    MCObCollection words;
    // This collection is made with the defaults and does own its entries, so the new keyword is
    // handed over and not deleted here.
    auto* invoice = new QRVKDI_T_Keyword(first.mfGetDirSpace());
    invoice->m_strViewName = "Invoice";
    words.mfAdd(invoice);

    MfAddKeywordsTo(&targets, &words, &m_notifier);

    // The new keyword joins those already filed and does not replace them. The helper reads them
    // sorted by name, which puts "Invoice" between "2026" and "Tax"; comment, markers and
    // thumbnail must come through unchanged.
    const std::string withInvoice =
        "keywords 2026 Invoice Tax | tag for the accountant | markers 1@1 2@1 | thumbnail 1";
    EXPECT_EQ(MfDocumentInfo(m_a, "first.tif"), withInvoice);
    EXPECT_EQ(MfDocumentInfo(m_a, "second.tif"), withInvoice);
    EXPECT_EQ(MfDocumentInfo(m_a, "untouched.tif"), kFiled);
    EXPECT_EQ(m_notifier.broadcasts, 2) << "one write, one broadcast per document";
}

TEST_F(DataTransfer, PasteSpecialGivesEveryTargetTheSourcesKeywordsOrComment)
{
    struct Case
    {
        bool keywords;
        bool tag;
        const char* expected;
    };
    // The four combinations of the two switches. Both targets start without keywords and with the
    // comment "plain", so a part that is switched off must leave just that. The two spaces after
    // "keywords" are what an empty list looks like in the helper's text.
    for (const Case& c : {Case{true, true, "keywords Customer X | tag from the source"},
                          Case{true, false, "keywords Customer X | tag plain"},
                          Case{false, true, "keywords  | tag from the source"},
                          Case{false, false, "keywords  | tag plain"}}) {
        SCOPED_TRACE(c.expected);
        // Each case gets a folder and database of its own, so keywords pasted in one case cannot
        // appear in the next.
        QTemporaryDir fresh;
        const QString folder = fresh.path() + "/A";
        ASSERT_TRUE(QDir().mkpath(folder));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
        auto source = MfFileDocument(folder, "source.tif", {"Customer X"}, "from the source");
        auto one = MfFileDocument(folder, "one.tif", {}, "plain");
        auto two = MfFileDocument(folder, "two.tif", {}, "plain");
        // Does not own its entries: the records stay with the unique pointers above, which outlive
        // the collection's use.
        MCObCollection targets(std::make_unique<CObList>(), 0, nullptr, false);
        targets.mfAdd(one.get());
        targets.mfAdd(two.get());

        MfPasteSpecialOnto(&targets, *source, c.keywords, c.tag, space->mfGetId(), &m_notifier);

        for (const char* name : {"one.tif", "two.tif"}) {
            const std::string info = MfDocumentInfo(folder, name);
            // Only the text before the markers is compared, since paste special is asked here for
            // keywords and comment alone.
            EXPECT_EQ(info.substr(0, info.find(" | markers")), c.expected) << name;
        }
        // The first 43 characters reach up to the bar after the comment, so this shows that the
        // source kept both its keyword and its whole comment.
        EXPECT_EQ(MfDocumentInfo(folder, "source.tif").substr(0, 43),
                  "keywords Customer X | tag from the source |");
    }
}

TEST_F(DataTransfer, FilesComeFromAFileManagersClipboardAndGoBackToIt)
{
    // A file manager cut two scans: as Nautilus offers them, the file list and GNOME's list that says
    // "cut"; the paste moves them.
    QTemporaryDir desktop;
    std::vector<QString> paths;
    for (const char* name : {"from nautilus 1.jpg", "from nautilus 2.jpg"}) {
        // Real pictures and not just named files, because the import is expected to make a
        // thumbnail from each of them.
        QImage page(120, 80, QImage::Format_RGB32);
        page.fill(Qt::darkBlue);
        ASSERT_TRUE(page.save(desktop.path() + "/" + name, "JPG"));
        paths.push_back(desktop.path() + "/" + name);
    }
    auto cut = std::make_unique<QMimeData>();
    QByteArray gnome = "cut";
    for (const QString& path : paths) {
        // The list is the word "cut" followed by one encoded URL per line, without a line break at
        // the end. Encoding turns the spaces in the names into %20.
        gnome += "\n" + QUrl::fromLocalFile(path).toEncoded();
    }
    cut->setData("x-special/gnome-copied-files", gnome);
    // Dropping the first 4 characters removes "cut" and its line break. The standard URI list uses
    // CR LF and ends its last line too, hence the replacement and the added ending.
    cut->setData("text/uri-list", gnome.mid(4).replace('\n', "\r\n") + "\r\n");
    // The clipboard takes over the data, so the pointer is released and must not be used
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(cut.release());
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("x-special/gnome-copied-files"));

    COleDataObject clipboard;
    ASSERT_TRUE(clipboard.AttachClipboard());
    int32_t effect = 0;
    // Asked as a paste and not as a drop, without paste special and without a selection: plain
    // files need only a target folder.
    ASSERT_TRUE(
        MfIsPasteData(clipboard.GetMimeData(), effect, false, false, false, CString::FromQString(m_a)));
    const CComPtr<IQRVKSFFolder> folder = MfFolderObjectAt(m_a);
    const CComPtr<IQRVKSFFolderContents> contents = MfContentsOf(folder);
    ASSERT_TRUE(MfImportShellFiles(folder, contents, &clipboard, 1, m_spaceA->mfGetId(), true, &m_notifier));

    for (const char* name : {"from nautilus 1.jpg", "from nautilus 2.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QFileInfo::exists(m_a + "/" + name));
        EXPECT_FALSE(QFileInfo::exists(desktop.path() + "/" + name)) << "a cut moves";
        EXPECT_EQ(MfDocumentInfo(m_a, name), "keywords  | tag  | markers  | thumbnail 1")
            << "filed with its thumbnail made at once";
    }
    // Both files were imported in one call and are announced together.
    EXPECT_EQ(m_notifier.broadcasts, 1);

    // Copied in our window, the documents reach a file manager as a copy of their files.
    MCObCollection selection;
    // These records carry only the space and the file name; they are the document side of the
    // copy. The folder contents filled below name the same two files in the same order as the file
    // side.
    for (const char* name : {"from nautilus 1.jpg", "from nautilus 2.jpg"}) {
        auto* record = new QRVKDI_T_File(m_spaceA->mfGetId());
        record->mfSetFileName(name);
        selection.mfAdd(record);
    }
    const CComPtr<IQRVKSFFolderContents> copied = MfContentsOf(nullptr);
    for (const char* name : {"from nautilus 1.jpg", "from nautilus 2.jpg"}) {
        copied->Add(MfFolderObjectAt(m_a + "/" + name));
    }
    ASSERT_TRUE(MfCopyDocuments(&selection, copied, nullptr));
    // The clipboard owns this object, so it is only read and not deleted.
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    const QList<QByteArray> lines = offered->data("x-special/gnome-copied-files").split('\n');
    // One word and two URLs. Asserted, because the lines are then accessed by index.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "copy");
    // Decoding the URL brings the spaces back, so the result can be compared with the plain path.
    EXPECT_EQ(QUrl::fromEncoded(lines[1]).toLocalFile(), m_a + "/from nautilus 1.jpg");
    EXPECT_EQ(QUrl::fromEncoded(lines[2]).toLocalFile(), m_a + "/from nautilus 2.jpg");
    // KDE's own mark beside GNOME's word: "0" means that the files are copied and not cut.
    EXPECT_EQ(offered->data("application/x-kde-cutselection"), "0");
    EXPECT_EQ(offered->urls().size(), 2);
    // And our own format beside them, with the documents' records.
    QRVKDDDataObject ours;
    ours.mfAttachDataObject(offered);
    // Header 1 is the kind that the drop-effect test offers for documents.
    EXPECT_EQ(ours.mfGetHeader(), 1);
}

TEST_F(DataTransfer, ARenameMovesRowAndFileTogetherOrNeither)
{
    QRVKDI_T_File& scan = Document("scan.tif");
    Document("taken.tif");

    MfRenameDocument(scan, "invoice 2026.tif", nullptr, &m_notifier);
    EXPECT_FALSE(QFileInfo::exists(m_a + "/scan.tif"));
    EXPECT_TRUE(QFileInfo::exists(m_a + "/invoice 2026.tif"));
    EXPECT_EQ(MfDocumentInfo(m_a, "invoice 2026.tif"), kFiled);
    // The helper gives "none" when the database has no row for the name, so the old row was moved
    // and not copied.
    EXPECT_EQ(MfDocumentInfo(m_a, "scan.tif"), "none");
    EXPECT_EQ(m_notifier.broadcasts, 1);

    // A name already in use, an empty one, the parent folder, a path with a separator and a name
    // with a control character, since "\t" is a tab here. Each must throw before anything is
    // changed.
    for (const char* refused : {"taken.tif", "", "..", "a/b.tif", "tab\there.tif"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(MfRenameDocument(scan, refused, nullptr, &m_notifier), CFileException);
        // After every refusal the rows, the files and the record in memory are compared again, so
        // one refused name cannot leave traces that the next round hides.
        EXPECT_EQ(MfFolderNames(m_a), (std::vector<std::string>{"invoice 2026.tif", "taken.tif"}));
        EXPECT_EQ(MfDocumentInfo(m_a, "invoice 2026.tif"), kFiled);
        EXPECT_EQ(MfDocumentInfo(m_a, "taken.tif"), kFiled);
        EXPECT_TRUE(QFileInfo::exists(m_a + "/invoice 2026.tif"));
        EXPECT_EQ(scan.mfGetFileName(), CString("invoice 2026.tif"));
    }
}

TEST_F(DataTransfer, RenamingAMemberRewritesItsCombinationsList)
{
    Document("page 1.tif");
    Document("page 2.tif");
    QRVKDI_T_FileVC combination(m_spaceA->mfGetId());
    // Page 2 is added first and page 1 after it; the list file checked at the end nevertheless
    // starts with page 1, so the order of these calls matters.
    for (int i = 1; i >= 0; --i) {
        // The combination takes over what it is given. It therefore gets clones, while the
        // originals remain with m_records.
        std::unique_ptr<QRVKDIContentsBase> member = static_cast<QRVKDI_T_File*>(m_records[i])->mfClone();
        combination.mfAddT_File(static_cast<QRVKDI_T_File*>(member.release()));
    }
    // Counted from 1, so this selects "page 2.tif", the member that the rename is to act on.
    combination.mfSetCurrentImage(2);
    // The combination is passed twice: as the document to rename, which stands for its current
    // page, and as the combination whose list has to follow.
    MfRenameDocument(combination, "page two.tif", &combination, &m_notifier);

    const QStringList lists =
        QDir(m_a).entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)}, QDir::Files | QDir::Hidden);
    // Exactly one list must exist: the rename rewrites the combination's list and leaves no second
    // one beside it.
    ASSERT_EQ(lists.size(), 1);
    QFile list(m_a + "/" + lists[0]);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // One member per line, each line ended, in page order. Only the renamed line differs, and the
    // page keeps its place.
    EXPECT_EQ(list.readAll(), QByteArray("page 1.tif\npage two.tif\n"));
    EXPECT_EQ(MfDocumentInfo(m_a, "page two.tif"), kFiled);
}

TEST_F(DataTransfer, ADeleteThatFailsPartWayStillDropsTheRowsOfWhatWent)
{
    Document("one.tif");
    Document("two.tif");
    Document("kept.tif");
    const CComPtr<IQRVKSFFolderContents> contents = MfContentsOf(nullptr);
    for (const char* name : {"one.tif", "two.tif"}) {
        contents->Add(MfFolderObjectAt(m_a + "/" + name));
    }
    // Another program took one away meanwhile: the delete reports a failure.
    ASSERT_TRUE(QFile::remove(m_a + "/two.tif"));
    // Borrows the first two records from m_records, which stand there in the order they were
    // filed. It must not own them.
    MCObCollection selection(std::make_unique<CObList>(), 0, nullptr, false);
    selection.mfAdd(m_records[0]);
    selection.mfAdd(m_records[1]);

    MfDeleteDocuments(contents, &selection, &m_notifier);

    EXPECT_FALSE(QFileInfo::exists(m_a + "/one.tif"));
    // The row of "two.tif" has to go as well, although its file was removed by somebody else and
    // the delete failed on it. What counts for a row is whether its file is gone afterwards.
    EXPECT_EQ(MfFolderNames(m_a), std::vector<std::string>{"kept.tif"});
    EXPECT_EQ(MfDocumentInfo(m_a, "kept.tif"), kFiled);
}

TEST_F(DataTransfer, OnlyDocumentsWhoseFilesAreGoneAreForgotten)
{
    Document("gone.tif");
    Document("there.tif");
    ASSERT_TRUE(QFile::remove(m_a + "/gone.tif"));

    // The whole record collection is passed, including the document that still exists, so the
    // function itself has to tell them apart by looking for the files.
    MfForgetGoneDocuments(&m_records, &m_notifier);

    EXPECT_EQ(MfFolderNames(m_a), std::vector<std::string>{"there.tif"});
    EXPECT_EQ(MfDocumentInfo(m_a, "there.tif"), kFiled);
    EXPECT_EQ(m_notifier.broadcasts, 1);
}

} // namespace
