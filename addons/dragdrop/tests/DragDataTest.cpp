/*
 * Tests how dragged objects travel as bytes from a source to a target, with two tables of folder
 * ids acting as two processes. Test records are registered once with bindings that consult
 * whatever table g_here points at, so a test builds its data under the sender's table and then
 * switches the pointer before reading. The path is mfAdd, mfCacheData, mfCreateMimeData, then
 * mfAttachDataObject and the getters on a target. Other tests feed file lists of other programs,
 * handwritten bytes or mutated bytes to the reading side. The last one follows a picture's file
 * until it is deleted.
 */
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "figures/QRVKIDDrawImage.h"
#include "figures/QRVKIDDrawLine.h"
#include "figures/QRVKIDDrawRect.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"

#include <QFileInfo>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace {

// The directory spaces of one process: ids valid only there, each naming a folder.
struct SpaceTable
{
    std::map<int16_t, CString> folders;
    // Searches by path, the reverse of the map's own order. In g_receiver "/data/invoices/" gives
    // 21; a folder not listed gives -1, which the bind callback turns into a refusal.
    int16_t idOf(const CString& folder) const
    {
        for (const auto& [id, path] : folders) {
            if (path == folder) {
                return id;
            }
        }
        return -1;
    }
};

// The sender's spaces and the receiver's: the same folders under other ids, as two processes
// number their spaces.
SpaceTable g_sender{{{3, "/data/scans/"}, {4, "/data/invoices/"}}};
// No id occurs in both tables, so a record whose space was not rebound shows up at once as 3 or 4.
SpaceTable g_receiver{{{17, "/data/scans/"}, {21, "/data/invoices/"}}};
// The bindings read this pointer at each call. Whoever switches it decides which process the
// callbacks believe they run in.
SpaceTable* g_here = &g_sender;

// A record of the shape the store's records have: a space id and a key, stored as the store
// stores them (the space id as a WORD), and a name.
class TestDragRecord : public CObject
{
    DECLARE_SERIAL(TestDragRecord)
public:
    // Reading an archive first creates the object from its runtime class and then calls Serialize,
    // so a default constructor must exist.
    TestDragRecord() = default;
    TestDragRecord(int16_t space, double key, CString name)
        : m_space(space), m_key(key), m_name(std::move(name))
    {
    }
    // Both branches must name the same fields in the same order and widths, as the archive holds
    // no field names.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << static_cast<uint16_t>(m_space) << m_key << m_name;
        } else {
            // Goes through the unsigned type that was written, so a negative id survives: -1 is
            // stored as 0xFFFF and cast back to -1.
            uint16_t space = 0;
            ar >> space >> m_key >> m_name;
            m_space = static_cast<int16_t>(space);
        }
    }
    int16_t m_space = 0;
    double m_key = 0;
    CString m_name;
};
IMPLEMENT_SERIAL(TestDragRecord, CObject, 1)

class TestDragKeyword : public TestDragRecord
{
    // Inherits the data and Serialize unchanged. What sets it apart is its runtime class, which is
    // what the registration and the kind check go by.
    DECLARE_SERIAL(TestDragKeyword)
public:
    using TestDragRecord::TestDragRecord;
};
IMPLEMENT_SERIAL(TestDragKeyword, TestDragRecord, 1)

void registerTestRecords()
{
    // SetUp runs before each test, but the bindings are registered once per process: the
    // initialiser of a local static runs a single time.
    static const bool done = [] {
        for (const auto& [cls, kind] : {std::pair{RUNTIME_CLASS(TestDragRecord), QRVKDD_KIND_RECORDS},
                                        std::pair{RUNTIME_CLASS(TestDragKeyword), QRVKDD_KIND_KEYWORDS}}) {
            QRVKDDClassBinding binding;
            binding.cls = cls;
            binding.kinds = {kind};
            // Looks the folder up when called, not when registered, so one binding serves the
            // sending and the receiving side.
            binding.folderOf = [](const CObject& o) {
                return g_here->folders[static_cast<const TestDragRecord&>(o).m_space];
            };
            // The init-capture copies kind, so the callback does not depend on the loop variable
            // after this round. A record in space 3 named "report.pdf" gives
            // "/data/scans/report.pdf"; a keyword gives an empty path because it has no file.
            binding.fileOf = [kind = kind](const CObject& o) {
                const auto& record = static_cast<const TestDragRecord&>(o);
                return kind == QRVKDD_KIND_RECORDS ? g_here->folders[record.m_space] + record.m_name
                                                   : CString();
            };
            binding.bind = [](CObject& o, const CString& folder) {
                // Turns the folder that travelled with the object into an id of the current table:
                // sent from space 4 as "/data/invoices/", a record gets 21 at the receiver. An
                // unknown folder leaves -1 in the record and returns false.
                const int16_t id = g_here->idOf(folder);
                static_cast<TestDragRecord&>(o).m_space = id;
                return id >= 0;
            };
            MfRegisterDragClass(binding);
        }
        return true;
    }();
    (void)done;
}

class DragDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerTestRecords();
        g_here = &g_sender;
    }
    // receive() and some tests leave g_here on another table, one of them on a local variable, so
    // it must point back before the next test.
    void TearDown() override { g_here = &g_sender; }

    // What a target in the receiving process reads from the source's data.
    static std::unique_ptr<MCObCollection> receive(const QRVKDDDataSource& source, int32_t* kind = nullptr)
    {
        // Made while g_here is still the sender's table. It is declared before target and so
        // outlives it, which matters because target is handed a bare pointer.
        const std::unique_ptr<QMimeData> mime(source.mfCreateMimeData());
        // From here on the callbacks answer as the receiver. The switch stays in force after the
        // return, so a caller that builds more data must set g_here back.
        g_here = &g_receiver;
        QRVKDDDataObject target;
        target.mfAttachDataObject(mime.get());
        if (kind) {
            *kind = target.mfGetHeader();
        }
        auto objects = std::make_unique<MCObCollection>();
        target.mfGetData(*objects);
        return objects;
    }
};

// The caller owns the returned figure: it either passes it to a source or puts it in a unique_ptr.
QRVKIDDrawfigure* figure(int kind, CRect rect, COLORREF color, int width, const char* file = "")
{
    return QRVKIDDrawfigure::MfCreateDrawTool(kind, &rect, color, width, file);
}

} // namespace

TEST_F(DragDataTest, RecordsAndKeywordsArriveWithTheirKindAndAreBoundToTheReceiversFolders)
{
    struct Case
    {
        int32_t kind;
        bool keyword;
    };
    for (const Case c : {Case{QRVKDD_KIND_RECORDS, false}, Case{QRVKDD_KIND_KEYWORDS, true}}) {
        // The round before ended in receive(), which left the receiver's table in place; space 3
        // would have no folder there.
        g_here = &g_sender;
        QRVKDDDataSource source(1);
        const auto make = [&](int16_t space, double key, const char* name) -> CObject* {
            return c.keyword ? new TestDragKeyword(space, key, name) : new TestDragRecord(space, key, name);
        };
        source.mfAdd(make(3, 1.0, "report.pdf"));
        source.mfAdd(make(4, 2.5, "請求書.tif"));
        source.mfAdd(make(3, 7.0, "page 2.jpg"));
        source.mfCacheData(c.kind);

        int32_t kind = 0;
        const std::unique_ptr<MCObCollection> got = receive(source, &kind);
        EXPECT_EQ(kind, c.kind);
        // An ASSERT, since the loop below indexes three entries and must not run on a shorter
        // collection.
        ASSERT_EQ(got->mfGetEntry(), 3);
        // The spaces are those of the receiver: 3 went out as "/data/scans/" and came back as 17,
        // 4 as "/data/invoices/" and came back as 21. Keys and names arrive unchanged, including
        // one that is not ASCII.
        const struct
        {
            int16_t space;
            double key;
            const char* name;
        } expected[] = {{17, 1.0, "report.pdf"}, {21, 2.5, "請求書.tif"}, {17, 7.0, "page 2.jpg"}};
        for (int i = 0; i < 3; ++i) {
            const auto* record = static_cast<TestDragRecord*>((*got)[i]);
            // Compares the exact class, because a keyword is also a TestDragRecord and the cast
            // above would not tell them apart.
            EXPECT_EQ(record->GetRuntimeClass(),
                      c.keyword ? RUNTIME_CLASS(TestDragKeyword) : RUNTIME_CLASS(TestDragRecord));
            EXPECT_EQ(record->m_space, expected[i].space);
            EXPECT_EQ(record->m_key, expected[i].key);
            EXPECT_EQ(record->m_name, expected[i].name);
        }
    }
}

TEST_F(DragDataTest, FiguresAndFolderTextsRoundTrip)
{
    QRVKDDDataSource figures(0);
    // Three figures that differ in kind, colour and width, one of them with a file name, so that a
    // field lost or swapped in the archive shows.
    figures.mfAdd(figure(QRVKID_KIND_LINE | 2, CRect(1, 2, 30, 40), 0x0000FF, 3));
    figures.mfAdd(figure(0, CRect(5, 6, 50, 60), 0x00FF00, 1));
    figures.mfAdd(figure(QRVKID_KIND_STAMP, CRect(0, 0, 10, 10), 0xFF0000, 1, "/stamps/ok.png"));
    figures.mfCacheData(QRVKDD_KIND_FIGURES);
    int32_t kind = 0;
    const std::unique_ptr<MCObCollection> got = receive(figures, &kind);
    EXPECT_EQ(kind, QRVKDD_KIND_FIGURES);
    ASSERT_EQ(got->mfGetEntry(), 3);
    for (int i = 0; i < 3; ++i) {
        // The source still holds the objects it sent, so each arrival is compared with its
        // original at the same index.
        auto* sent = static_cast<QRVKIDDrawfigure*>((*figures.mfGetObjects())[i]);
        auto* came = static_cast<QRVKIDDrawfigure*>((*got)[i]);
        EXPECT_EQ(came->GetRuntimeClass(), sent->GetRuntimeClass()) << i;
        EXPECT_EQ(came->mfGetRect(), sent->mfGetRect()) << i;
        EXPECT_EQ(came->mfGetColor(), sent->mfGetColor()) << i;
        EXPECT_EQ(came->mfGetKind(), sent->mfGetKind()) << i;
        EXPECT_EQ(came->mfGetFileName(), sent->mfGetFileName()) << i;
        EXPECT_EQ(came->mfGetStyle(), sent->mfGetStyle()) << i;
    }

    // Folders travel as plain texts. The same bytes must yield both a file list for mfGetFiles and
    // a text object for mfGetData, under either folder kind.
    for (const int32_t folderKind : {QRVKDD_KIND_FOLDERS, QRVKDD_KIND_MANAGEDFOLDERS}) {
        QRVKDDDataSource folders(1);
        auto* text = new MCStringObject;
        text->m_str = "/home/user/Scans/";
        folders.mfAdd(text);
        folders.mfCacheData(folderKind);
        const std::unique_ptr<QMimeData> mime(folders.mfCreateMimeData());
        QRVKDDDataObject target;
        target.mfAttachDataObject(mime.get());
        EXPECT_EQ(target.mfGetHeader(), folderKind);
        EXPECT_EQ(target.mfGetFiles(), QStringList{"/home/user/Scans/"});
        MCObCollection out;
        target.mfGetData(out);
        ASSERT_EQ(out.mfGetEntry(), 1);
        EXPECT_EQ(static_cast<MCStringObject*>(out[0])->m_str, "/home/user/Scans/");
    }
}

TEST_F(DragDataTest, TheShellsFileListsNameTheRecordsFiles)
{
    QRVKDDDataSource source(0);
    source.mfAdd(new TestDragRecord(3, 1.0, "report.pdf"));
    // A space and a # must be percent-encoded in a URL; left bare, the # would begin a fragment
    // and cut the name to "a b".
    source.mfAdd(new TestDragRecord(4, 2.0, "a b#.tif"));
    source.mfCacheData(QRVKDD_KIND_RECORDS);
    const std::unique_ptr<QMimeData> mime(source.mfCreateMimeData());

    const QList<QUrl> urls{QUrl::fromLocalFile("/data/scans/report.pdf"),
                           QUrl::fromLocalFile("/data/invoices/a b#.tif")};
    EXPECT_EQ(mime->urls(), urls);
    // The layout is the verb, then one encoded URL per line, with no newline after the last. A
    // stray newline would make the comparison fail.
    EXPECT_EQ(mime->data("x-special/gnome-copied-files"),
              "copy\n" + urls[0].toEncoded() + "\n" + urls[1].toEncoded());
    // "0" marks a copy and "1" a cut.
    EXPECT_EQ(mime->data("application/x-kde-cutselection"), "0");

    QRVKDDDataObject target;
    target.mfAttachDataObject(mime.get());
    // Reading the lists back must undo the encoding and give plain local paths in the order they
    // were added.
    EXPECT_EQ(target.mfGetFiles(), (QStringList{"/data/scans/report.pdf", "/data/invoices/a b#.tif"}));
    EXPECT_FALSE(target.mfIsCut());
}

TEST_F(DragDataTest, ForeignFileListsAreReadAndCutMarksSeen)
{
    struct Case
    {
        const char* format;
        QByteArray data;
        QStringList files;
        bool cut;
    };
    // Covers both line endings, percent-encoded UTF-8 (%E6%97%A5 is one character, 日) and a web
    // address, which names no local file and so yields an empty list. The verb in the first line
    // decides whether it is a cut.
    const Case cases[] = {
        {"text/uri-list",
         "file:///tmp/a.pdf\r\nfile:///tmp/b%20c.tif\r\n",
         {"/tmp/a.pdf", "/tmp/b c.tif"},
         false},
        {"text/uri-list", "https://example.org/x.pdf\r\n", {}, false},
        {"x-special/gnome-copied-files",
         "cut\nfile:///tmp/a.pdf\nfile:///tmp/%E6%97%A5.tif",
         {"/tmp/a.pdf", "/tmp/日.tif"},
         true},
        {"x-special/gnome-copied-files", "copy\nfile:///tmp/a.pdf", {"/tmp/a.pdf"}, false},
    };
    for (const Case& c : cases) {
        QMimeData mime;
        mime.setData(c.format, c.data);
        QRVKDDDataObject target;
        target.mfAttachDataObject(&mime);
        EXPECT_EQ(target.mfGetFiles(), c.files) << c.data.toStdString();
        EXPECT_EQ(target.mfIsCut(), c.cut) << c.data.toStdString();
        // Data without our own format is no error: the kind is 0 and mfGetData adds nothing, where
        // damaged data in our format throws.
        EXPECT_EQ(target.mfGetHeader(), 0);
        MCObCollection out;
        target.mfGetData(out);
        EXPECT_EQ(out.mfGetEntry(), 0);
    }
    QMimeData kde;
    kde.setUrls({QUrl::fromLocalFile("/tmp/a.pdf")});
    // Here the cut mark stands in a format of its own beside the URL list, so it has to be looked
    // up separately.
    kde.setData("application/x-kde-cutselection", "1");
    QRVKDDDataObject target;
    target.mfAttachDataObject(&kde);
    EXPECT_TRUE(target.mfIsCut());
}

namespace {

// Writes the header and items by hand, for data no source of ours would make.
class HandMadeData
{
public:
    explicit HandMadeData(int32_t kind, uint16_t version = kQRVKDDFormatVersion, const char* magic = "QRDD")
        : m_archive(&m_file, CArchive::store)
    {
        // Four raw bytes without length or terminator, then a 16-bit version and a 32-bit kind:
        // ten bytes before the count. The magic passed in must have at least four characters.
        m_archive.Write(magic, 4);
        m_archive << version << kind;
    }
    CArchive& ar() { return m_archive; }
    QByteArray bytes()
    {
        // Closing flushes what the archive still buffers; without it the length would miss the
        // tail. The length is taken before Detach, which empties the file and hands its buffer
        // over. Call this once, as the last step.
        m_archive.Close();
        const auto length = static_cast<qsizetype>(m_file.GetLength());
        uint8_t* data = m_file.Detach();
        QByteArray copy(reinterpret_cast<const char*>(data), length);
        // Detach made the buffer ours, and the QByteArray above holds its own copy.
        std::free(data);
        return copy;
    }

private:
    // Declared before the archive, which keeps a pointer to it: members are built in this order
    // and destroyed in reverse.
    CMemFile m_file;
    CArchive m_archive;
};

// A correct two-figure message for other tests to damage. The figures are freed on return, so the
// bytes must stand alone.
QByteArray validFigureData()
{
    std::unique_ptr<QRVKIDDrawfigure> a(figure(0, CRect(1, 2, 3, 4), 1, 1));
    std::unique_ptr<QRVKIDDrawfigure> b(figure(QRVKID_KIND_LINE, CRect(5, 6, 7, 8), 2, 2));
    return MfWriteDragData(QRVKDD_KIND_FIGURES, {a.get(), b.get()});
}

} // namespace

TEST_F(DragDataTest, DataThatIsNotWhatASourceOfOursWritesIsRefusedWhole)
{
    std::unique_ptr<QRVKIDDrawfigure> line(figure(0, CRect(1, 2, 3, 4), 1, 1));
    std::unique_ptr<TestDragRecord> record(new TestDragRecord(3, 1.0, "a.pdf"));
    struct Case
    {
        const char* what;
        QByteArray data;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", QByteArray()});
    cases.push_back({"other magic", HandMadeData(2, 1, "QRDX").bytes()});
    cases.push_back({"newer version", HandMadeData(2, 2).bytes()});
    cases.push_back({"unknown kind", HandMadeData(9).bytes()});
    {
        HandMadeData d(QRVKDD_KIND_RECORDS);
        // After the header comes the count, then for each item its folder text and the object. The
        // cases below keep this layout and break one thing each.
        d.ar().WriteCount(1);
        d.ar() << CString("/data/scans/");
        d.ar().WriteObject(line.get()); // a figure where records belong
        cases.push_back({"class of another kind", d.bytes()});
    }
    {
        HandMadeData d(QRVKDD_KIND_FIGURES);
        d.ar().WriteCount(2);
        d.ar() << CString();
        d.ar().WriteObject(line.get());
        d.ar() << CString();
        // Taken as it stands, two entries would refer to one figure.
        d.ar().WriteObject(line.get()); // the same object again: a back reference
        cases.push_back({"shared object", d.bytes()});
    }
    {
        HandMadeData d(QRVKDD_KIND_FIGURES);
        d.ar().WriteCount(1);
        d.ar() << CString();
        d.ar().WriteObject(nullptr);
        cases.push_back({"null object", d.bytes()});
    }
    {
        HandMadeData d(QRVKDD_KIND_FIGURES);
        // Promises 2147483647 items and supplies none, so the reader must not trust the count when
        // it reserves room.
        d.ar().WriteCount(0x7FFFFFFF);
        cases.push_back({"huge count", d.bytes()});
    }
    // Both figures are complete here; the one byte left over is the reason for refusal.
    cases.push_back({"trailing byte", validFigureData() + QByteArray(1, '\0')});
    cases.push_back({"cut short", validFigureData().chopped(3)});
    {
        HandMadeData d(QRVKDD_KIND_FIGURES);
        d.ar().WriteCount(1);
        d.ar() << CString();
        // A class name the allow-list does not hold.
        const uint16_t newClass = 0xFFFF, schema = 1;
        // Spells out by hand how an archive introduces a class: the tag 0xFFFF, the schema, the
        // length of the name and the name without its terminator, 14 characters here. WriteObject
        // is not used, as no such object is needed.
        const char name[] = "MCObCollection";
        d.ar() << newClass << schema << static_cast<uint16_t>(sizeof name - 1);
        d.ar().Write(name, sizeof name - 1);
        cases.push_back({"unlisted class", d.bytes()});
    }
    for (const Case& c : cases) {
        QMimeData mime;
        mime.setData(QRVKDDDataSource::MfGetFormat(), c.data);
        QRVKDDDataObject target;
        target.mfAttachDataObject(&mime);
        MCObCollection out;
        EXPECT_THROW(target.mfGetData(out), CArchiveException) << c.what;
        // Refusal is all or nothing: a target must not find the items read before the fault.
        EXPECT_EQ(out.mfGetEntry(), 0) << c.what;
    }
    // Peeking answers 0 for an unknown kind and for data shorter than the magic, where reading
    // throws.
    EXPECT_EQ(MfPeekDragKind(HandMadeData(9).bytes()), 0);
    EXPECT_EQ(MfPeekDragKind(QByteArray("QR")), 0);
}

TEST_F(DragDataTest, RecordsOfAFolderTheReceiverCannotOpenAreRefusedWithItsName)
{
    QRVKDDDataSource source(1);
    source.mfAdd(new TestDragRecord(3, 1.0, "report.pdf"));
    source.mfAdd(new TestDragRecord(4, 2.0, "b.pdf"));
    source.mfCacheData(QRVKDD_KIND_RECORDS);
    const std::unique_ptr<QMimeData> mime(source.mfCreateMimeData());

    // Knows the first record's folder but not the second's, so the refusal comes after one record
    // could be bound. That one must not be delivered either.
    SpaceTable partial{{{17, "/data/scans/"}}};
    g_here = &partial;
    QRVKDDDataObject target;
    target.mfAttachDataObject(mime.get());
    MCObCollection out;
    try {
        target.mfGetData(out);
        // Without this the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "an unknown folder was accepted";
    } catch (const MCException_UserError& e) {
        EXPECT_NE(e.mfGetText().Find("/data/invoices/"), -1) << e.mfGetText().GetString();
    }
    EXPECT_EQ(out.mfGetEntry(), 0);
}

TEST_F(DragDataTest, ObjectsOfAClassThatDoesNotTravelInTheKindAreNotWritten)
{
    QRVKDDDataSource source(1);
    // A keyword derives from the record class, yet its binding lists the keyword kind alone. Being
    // derived from a permitted class is therefore not enough.
    source.mfAdd(new TestDragKeyword(3, 1.0, "memo"));
    EXPECT_THROW(source.mfCacheData(QRVKDD_KIND_RECORDS), CArchiveException);
    EXPECT_THROW(source.mfCacheData(0), CArchiveException);
    EXPECT_THROW(MfRegisterDragClass(QRVKDDClassBinding{}), CInvalidArgException);
}

TEST_F(DragDataTest, MutatedDataIsReadOrRefusedButNeverCrashes)
{
    const QByteArray valid = validFigureData();
    // A fixed seed repeats the same mutations in each run, so a failing round can be reproduced.
    QRandomGenerator random(20240917);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray data = valid;
        const int edits = 1 + static_cast<int>(random.bounded(4));
        for (int e = 0; e < edits; ++e) {
            // Needs at least one byte to choose from; the check after the switch ends the edits
            // once a truncation at 0 has emptied the data.
            const auto at = static_cast<qsizetype>(random.bounded(static_cast<int>(data.size())));
            switch (random.bounded(4)) {
            case 0:
                data[at] = static_cast<char>(random.bounded(256));
                break;
            case 1:
                data.truncate(at);
                break;
            case 2:
                data.insert(at, static_cast<char>(random.bounded(256)));
                break;
            default:
                // 0xFF is favoured because two of them form the tag of a new class, which random
                // bytes would seldom hit.
                data[at] = static_cast<char>(0xFF);
                break;
            }
            if (data.isEmpty()) {
                break;
            }
        }
        try {
            const auto objects = MfReadDragData(data);
            for (const auto& object : objects) {
                // A mutation may still read well, for instance with a changed colour, but nothing
                // except figures may come out.
                EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(QRVKIDDrawfigure)));
            }
        } catch (const CArchiveException&) {
            ++refused;
        } catch (const CException&) {
            // An exception of another type is not caught here and fails the test.
            ++refused;
        }
    }
    // Shows that the mutations really reach the checks; a loop in which all data was accepted
    // would prove little.
    EXPECT_GT(refused, 0);
}

TEST_F(DragDataTest, APicturesFileLivesInAPrivateFolderUntilTheExitCall)
{
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QRVKDDDataSource source(0);
    source.CacheImage(picture);
    const std::unique_ptr<QMimeData> mime(source.mfCreateMimeData());
    ASSERT_TRUE(mime->hasImage());
    ASSERT_EQ(mime->urls().size(), 1);
    const QString file = mime->urls()[0].toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(file));
    // Loads the file by its path, which shows that the picture was written out and not merely
    // named.
    EXPECT_EQ(QImage(file).size(), QSize(32, 16));

    struct stat folder
    {
    };
    // lstat does not follow a symbolic link, so a link in the folder's place would be reported as
    // itself.
    ASSERT_EQ(::lstat(QFileInfo(file).path().toLocal8Bit().constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());

    // The source and its MIME data are still alive here, so it is this call that removes the file.
    QRVKDDDataSource::MfDeleteFile_AppExit();
    EXPECT_FALSE(QFileInfo::exists(file));
}
