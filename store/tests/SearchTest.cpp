// Searches of one folder: a folder of six documents with keywords, markers, comments and a text,
// one document only on disk and one row whose file has gone, searched under a table of
// conditions; then date bounds and a folder without a database.
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/ColorRef.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Shared by the markers in the fixture and by the criterion, so a blue search meets the same
// colour value it was stored with.
constexpr COLORREF kBlue = RGB(0, 0, 255);
// The value does not fit a positive int32_t, so the cast keeps the bits and gives -2147483648.
constexpr int32_t kSolidLine = static_cast<int32_t>(0x80000000u);

// Stored markers and marker criteria both come from here and can differ only in space and colour.
// A search that finds nothing for another colour therefore fails on the colour, not on kind, point
// or value.
std::unique_ptr<QRVKDI_T_Marker> lineMarker(WORD space, COLORREF color)
{
    auto marker = std::make_unique<QRVKDI_T_Marker>(space);
    marker->m_numKind = kSolidLine;
    marker->m_numPoint = 1;
    marker->m_color = color;
    marker->m_strValue = "10,10,200,10";
    return marker;
}

// R cannot be deduced from a braced list, so callers name it. They pass freshly made or released
// pointers and keep none themselves.
template <class R> std::unique_ptr<MCObCollection> listOf(std::vector<R*> records)
{
    auto list = std::make_unique<MCObCollection>();
    for (R* record : records) {
        list->mfAdd(record);
    }
    return list;
}

// Carries only the text and no directory space, unlike the tag SetTag stores, which is made for
// m_id.
QRVKDI_T_Tag* tagCriterion(const char* text)
{
    auto* tag = new QRVKDI_T_Tag();
    tag->m_strTag = text;
    return tag;
}

QRVKDI_T_SearchText* textCriterion(const char* text)
{
    auto* searchText = new QRVKDI_T_SearchText();
    searchText->m_strSrchTxt = text;
    return searchText;
}

TCHARPATH pattern(const char* text)
{
    TCHARPATH record;
    // strncpy fills the rest of the copied range with zeros, so a short pattern such as "*.PDF" is
    // terminated. The last character of the field is not written here, so keep patterns shorter
    // than kPathField - 1.
    std::strncpy(record.szPath, text, TCHARPATH::kPathField - 1);
    return record;
}

// Leaves m_bFilesEnable alone, which lets a case set patterns without switching them on. The array
// ends with this call while the search runs later, so the tests count on mfSetFiles not needing it
// afterwards.
void setPatterns(QRVKDISearch& search, std::initializer_list<const char*> patterns)
{
    MCArrayTCHARPATH array(std::make_unique<MCBigMemory>(0), 0, 10);
    for (const char* p : patterns) {
        array.mfAdd(pattern(p));
    }
    search.mfSetFiles(&array);
}

// Sets the file's last-write time to the local time given.
void touch(const CString& path, int year, int month, int day, int hour)
{
    struct tm local = {};
    // struct tm counts years from 1900 and months from 0, so March 2026 becomes 126 and 2; the day
    // is passed as it is.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    // -1 lets mktime decide about daylight saving. A fixed 0 would shift the June times by an hour
    // in zones that have it.
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    // The assertion leaves only this function, so a caller goes on after a failure, which is still
    // reported.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.GetString(), times, 0), 0);
}

std::string readWhole(const CString& path)
{
    // Binary mode keeps "\r\n" as two bytes, which the list file comparison needs. A file that
    // cannot be opened reads as an empty string and so differs from any text a test wrote.
    std::ifstream in(path.GetString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The results as names, a disk-only one marked with "*"; every recorded key is whole.
std::vector<std::string> found(const QRVKDISearch& search)
{
    // The names keep the order of the results, so the expected lists check order as well as
    // content: recorded documents first, in the order their rows were made, then those only on
    // disk.
    std::vector<std::string> names;
    MCObCollection* results = search.mfGetResults();
    for (int32_t i = 0; i < results->mfGetEntry(); ++i) {
        // A result of another class becomes a visible wrong name in the comparison instead of a
        // null pointer used below.
        auto* file = dynamic_cast<QRVKDI_T_File*>((*results)[i]);
        if (!file) {
            names.push_back("<not a file record>");
            continue;
        }
        const double key = file->mfGetPrimaryKey();
        // Tested first, because the disk-only key is exempt from the two checks on recorded keys.
        if (key == QRVKDISearch::kDiskOnlyKey) {
            names.push_back(file->mfGetFileName().str() + "*");
        } else {
            EXPECT_GT(key, 0.0);
            // The round trip through int64_t drops a fraction: 12.5 would come back as 12 and
            // fail.
            EXPECT_EQ(key, static_cast<double>(static_cast<int64_t>(key)));
            names.push_back(file->mfGetFileName().str());
        }
    }
    return names;
}

// Gives every test the same folder, with criteria that overlap on purpose: Red is on a and b, Blue
// on a and c, a blue marker on c and d. Unions, intersections and empty results can thus be told
// apart by name.
class SearchTest : public StoreRecordTest
{
protected:
    void SetUp() override
    {
        // Has to run first: the calls below use the space, folder and link classes that the base
        // fixture prepares.
        StoreRecordTest::SetUp();
        m_files.push_back(NewFile("a.tif"));
        AttachKeywords(*m_files.back(), {"Red", "Blue"});
        m_files.push_back(NewFile("b.tif"));
        AttachKeywords(*m_files.back(), {"Red"});
        m_files.push_back(NewFile("c.tif"));
        AttachKeywords(*m_files.back(), {"Blue"});
        AttachMarker(*m_files.back(), kBlue);
        m_files.push_back(NewFile("d.tif"));
        AttachMarker(*m_files.back(), kBlue);
        SetTag(*m_files.back(), "Invoice 2026");
        m_files.push_back(NewFile("e.pdf"));
        SetTag(*m_files.back(), "Receipt");
        SetText(*m_files.back(), "Total amount due");
        // A row whose file was deleted, and a file without a row.
        m_files.push_back(NewFile("g.tif"));
        // Only the file goes and its row stays, so g.tif must be missing from every result, even
        // of a search without criteria.
        ASSERT_EQ(::unlink((m_folder + "/g.tif").GetString()), 0);
        // Written directly and not through NewFile, so it gets no row. Its five bytes are checked
        // later as the size of a disk-only result.
        WriteFile(m_folder + "/f.txt", "plain");
    }

    // The marker and the connection both belong to m_id, so file must be a record of that space.
    // The same holds for SetTag and SetText, whereas AttachKeywords goes by the file's own space.
    void AttachMarker(QRVKDI_T_File& file, COLORREF color)
    {
        MCObCollection markers;
        markers.mfAdd(lineMarker(m_id, color).release());
        LockedWrite write(Connection());
        file.mfDoUpdateMarkersSQL(&markers, 1);
        write.Commit();
    }
    void SetTag(QRVKDI_T_File& file, const char* text)
    {
        QRVKDI_T_Tag tag(m_id);
        tag.m_strTag = text;
        LockedWrite write(Connection());
        file.mfDoSetTagSQL(&tag);
        write.Commit();
    }
    void SetText(QRVKDI_T_File& file, const char* text)
    {
        QRVKDI_T_SearchText searchText(m_id);
        searchText.m_strSrchTxt = text;
        LockedWrite write(Connection());
        file.mfDoSetSearchTextSQL(&searchText);
        write.Commit();
    }

    // In order of creation, so index 0 is a.tif; the entry for g.tif outlives its file.
    std::vector<std::unique_ptr<QRVKDI_T_File>> m_files;
};

// One row of the condition table: set prepares a new search for the given space, and expected is
// compared exactly, order included. The name is printed when the comparison fails.
struct ConditionCase
{
    const char* name;
    std::function<void(QRVKDISearch&, WORD)> set;
    std::vector<std::string> expected;
};

TEST_F(SearchTest, ConditionsFindTheRecordedDocumentsOnDiskThatMeetEveryEnabledCriterion)
{
    // g.tif is absent although it has a row, and f.txt comes last with "*" because it has none.
    const std::vector<std::string> everything = {"a.tif", "b.tif", "c.tif", "d.tif", "e.pdf", "f.txt*"};
    const auto keywords = [](QRVKDISearch& s, WORD id, std::initializer_list<const char*> names, int allOf) {
        // The temporary collection is destroyed at the end of this statement, before any search
        // runs, so the criterion must not depend on it later.
        s.mfSetKeywords(KeywordsNamed(id, names).get());
        s.m_bKeywordsEnable = 1;
        s.m_bKeywordsAnd = allOf;
    };
    const auto blueLine = [](QRVKDISearch& s, WORD id) {
        s.mfSetMarkers(listOf<QRVKDI_T_Marker>({lineMarker(id, kBlue).release()}).get());
        s.m_bMarkersEnable = 1;
    };
    const ConditionCase cases[] = {
        {"a new condition", [](QRVKDISearch&, WORD) {}, everything},
        {"any of two keywords, each file once",
         [&](QRVKDISearch& s, WORD id) {
             // RED gives a and b, blue gives a and c. Their union names a.tif once although both
             // keywords hit it, and the letter case does not matter.
             keywords(s, id, {"RED", "blue"}, 0);
         },
         {"a.tif", "b.tif", "c.tif"}},
        {"all of two keywords",
         [&](QRVKDISearch& s, WORD id) {
             keywords(s, id, {"Red", "Blue"}, 1);
         },
         {"a.tif"}},
        {"any of a known and an unknown keyword",
         [&](QRVKDISearch& s, WORD id) {
             // No file has Green, so it adds nothing and the result is that of Red alone.
             keywords(s, id, {"Red", "Green"}, 0);
         },
         {"a.tif", "b.tif"}},
        {"all of a known and an unknown keyword",
         [&](QRVKDISearch& s, WORD id) {
             // An unknown keyword still counts under all-of: no file can have it, so the result is
             // empty and not that of Red alone.
             keywords(s, id, {"Red", "Green"}, 1);
         },
         {}},
        {"a keyword and a marker intersect",
         [&](QRVKDISearch& s, WORD id) {
             // Blue gives a and c, the marker gives c and d; only c.tif is in both.
             keywords(s, id, {"Blue"}, 0);
             blueLine(s, id);
         },
         {"c.tif"}},
        {"a keyword and a marker intersect whatever the all-of flags",
         [&](QRVKDISearch& s, WORD id) {
             // The all-of flags combine items within one criterion. Different criteria intersect
             // either way, so the result matches the case above.
             keywords(s, id, {"Blue"}, 1);
             blueLine(s, id);
             s.m_bMarkersAnd = 1;
         },
         {"c.tif"}},
        {"a marker of another colour",
         [](QRVKDISearch& s, WORD id) {
             s.mfSetMarkers(listOf<QRVKDI_T_Marker>({lineMarker(id, RGB(255, 0, 0)).release()}).get());
             s.m_bMarkersEnable = 1;
         },
         {}},
        {"an enabled criterion with an empty collection",
         [](QRVKDISearch& s, WORD) {
             // Enabled but without items, a criterion restricts nothing; it does not mean "no
             // document".
             s.m_bKeywordsEnable = 1;
             s.m_bTagsEnable = 1;
         },
         everything},
        {"a criterion whose items cannot serve",
         [](QRVKDISearch& s, WORD) {
             // A string object is no keyword record, so the criterion is left without a usable
             // item and behaves like an empty one. Contrast the unknown keyword above, which is
             // usable and empties an all-of search.
             s.mfSetKeywords(listOf<MCStringObject>({new MCStringObject()}).get());
             s.m_bKeywordsEnable = 1;
         },
         everything},
        {"a criterion that is not enabled",
         [&](QRVKDISearch& s, WORD id) {
             keywords(s, id, {"Red"}, 0);
             // The helper switches the criterion on, so it has to be switched off after the call.
             s.m_bKeywordsEnable = 0;
         },
         everything},
        {"a comment word, letter case ignored",
         [](QRVKDISearch& s, WORD) {
             // The stored comment is "Invoice 2026", so a part of the text is enough.
             s.mfSetTags(listOf<QRVKDI_T_Tag>({tagCriterion("invoice")}).get());
             s.m_bTagsEnable = 1;
         },
         {"d.tif"}},
        {"a comment pattern with the user's wildcard",
         [](QRVKDISearch& s, WORD) {
             // The percent sign stands for any run of characters: "Receipt" is r, then "ecei",
             // then pt.
             s.mfSetTags(listOf<QRVKDI_T_Tag>({tagCriterion("r%pt")}).get());
             s.m_bTagsEnable = 1;
         },
         {"e.pdf"}},
        {"a keyword and a comment with nothing in common",
         [&](QRVKDISearch& s, WORD id) {
             // Red gives a and b, the comment gives d, so the intersection is empty.
             keywords(s, id, {"Red"}, 0);
             s.mfSetTags(listOf<QRVKDI_T_Tag>({tagCriterion("invoice")}).get());
             s.m_bTagsEnable = 1;
         },
         {}},
        {"a word of a search text",
         [](QRVKDISearch& s, WORD) {
             s.mfSetSearchTexts(listOf<QRVKDI_T_SearchText>({textCriterion("AMOUNT")}).get());
             s.m_bSearchTextsEnable = 1;
         },
         {"e.pdf"}},
        {"all of two search-text words, one of them absent",
         [](QRVKDISearch& s, WORD) {
             // No all-of flag is set here, unlike in the keyword cases. The text "Total amount
             // due" contains "amount" but not "overdue", and one missing word is enough to drop
             // e.pdf.
             s.mfSetSearchTexts(
                 listOf<QRVKDI_T_SearchText>({textCriterion("amount"), textCriterion("overdue")}).get());
             s.m_bSearchTextsEnable = 1;
         },
         {}},
        {"file patterns, letter case of the extension ignored",
         [](QRVKDISearch& s, WORD) {
             // e.pdf fits both the first and the last pattern but is listed once. Patterns look at
             // names, so f.txt can match without a row.
             setPatterns(s, {"*.PDF", "*.txt", "e.*"});
             s.m_bFilesEnable = 1;
         },
         {"e.pdf", "f.txt*"}},
        {"file patterns that are not enabled", [](QRVKDISearch& s, WORD) { setPatterns(s, {"*.pdf"}); },
         everything},
        {"a pattern and a keyword",
         [&](QRVKDISearch& s, WORD id) {
             // Red gives a and b, and the pattern keeps only b.tif.
             keywords(s, id, {"Red"}, 0);
             setPatterns(s, {"b*"});
             s.m_bFilesEnable = 1;
         },
         {"b.tif"}},
        {"a pattern naming another folder matches nothing",
         [](QRVKDISearch& s, WORD) {
             setPatterns(s, {"../*"});
             s.m_bFilesEnable = 1;
         },
         {}},
        {"dates enabled with both bounds unset", [](QRVKDISearch& s, WORD) { s.m_bDatesEnable = 1; },
         everything},
    };
    for (const ConditionCase& c : cases) {
        // Each case gets a new search, so no criterion or flag carries over from the one before.
        QRVKDISearch search;
        c.set(search, m_id);
        search.mfSearch(m_id);
        EXPECT_EQ(found(search), c.expected) << c.name;
    }
}

TEST_F(SearchTest, ResultsCarryTheirFilesSizeAndDateAndARunStartsAfresh)
{
    QRVKDISearch search;
    // Run twice on one object: results that piled up would number 12 and not 6.
    search.mfSearch(m_id);
    search.mfSearch(m_id);
    // Five recorded documents with a file, plus f.txt. It is an assertion because indexes 0 and 5
    // are read below.
    ASSERT_EQ(search.mfGetResults()->mfGetEntry(), 6);
    struct stat info = {};
    ASSERT_EQ(::stat((m_folder + "/a.tif").GetString(), &info), 0);
    auto* first = static_cast<QRVKDI_T_File*>((*search.mfGetResults())[0]);
    EXPECT_EQ(first->mfGetPrimaryKey(), m_files[0]->mfGetPrimaryKey());
    EXPECT_EQ(first->mfGetFileSize(), static_cast<double>(info.st_size));
    // Dates are counted in days, so 1/86400 allows a difference of one second.
    EXPECT_NEAR(first->mfGetFileDate(), COleDateTime::FromTime(info.st_mtime).m_dt, 1.0 / 86400);
    auto* diskOnly = static_cast<QRVKDI_T_File*>((*search.mfGetResults())[5]);
    EXPECT_EQ(diskOnly->mfGetFileSize(), 5.0);
    // A result without a row still knows which space it belongs to.
    EXPECT_EQ(diskOnly->mfGetDirSpace(), m_id);
    // Nothing was written: the file without a row still has none.
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'f.txt'"), "0");
}

TEST_F(SearchTest, DateBoundsAdmitWholeDaysAndAreMovedToTheirStartAndEnd)
{
    // The times are chosen around bounds set at noon. a.tif at 08:00 lies before the lower one and
    // b.tif at 23:00 after the upper one, so both are found only if whole days count; f.txt at
    // midnight is one second past the last admitted moment.
    touch(m_folder + "/a.tif", 2026, 3, 10, 8);
    touch(m_folder + "/b.tif", 2026, 3, 11, 23);
    touch(m_folder + "/f.txt", 2026, 3, 12, 0);
    for (const char* other : {"c.tif", "d.tif", "e.pdf"}) {
        touch(m_folder + "/" + other, 2026, 6, 1, 12);
    }
    QRVKDISearch search;
    search.m_bDatesEnable = 1;
    search.m_dtFrom = COleDateTime(2026, 3, 10, 12, 0, 0);
    search.m_dtTo = COleDateTime(2026, 3, 11, 12, 0, 0);
    search.mfSearch(m_id);
    EXPECT_EQ(found(search), (std::vector<std::string>{"a.tif", "b.tif"}));
    // The search changes its own bounds, so a caller reads back the widened values and not the
    // noon times it set.
    EXPECT_EQ(search.m_dtFrom, COleDateTime(2026, 3, 10, 0, 0, 0));
    EXPECT_EQ(search.m_dtTo, COleDateTime(2026, 3, 11, 23, 59, 59));

    // Only a lower bound: that day and every later one; dates not enabled: every day.
    QRVKDISearch from;
    // m_dtTo stays unset, which leaves the range open at the top; the files of June are therefore
    // found.
    from.m_bDatesEnable = 1;
    from.m_dtFrom = COleDateTime(2026, 3, 11, 0, 0, 0);
    from.mfSearch(m_id);
    EXPECT_EQ(found(from), (std::vector<std::string>{"b.tif", "c.tif", "d.tif", "e.pdf", "f.txt*"}));
    // The lower bound is still set in the same object, so finding all six shows that the flag
    // alone decides.
    from.m_bDatesEnable = 0;
    from.mfSearch(m_id);
    EXPECT_EQ(found(from).size(), 6u);
}

TEST_F(SearchTest, AFolderWithoutADatabaseGivesItsFilesOnlyWhenNoCriterionAsks)
{
    const CString bare = m_tmp.Make("bare");
    WriteFile(bare + "/x.tif");
    WriteFile(bare + "/y.pdf");
    // The folder gets an id without any record being made in it, so there is still no database
    // when the searches start.
    const WORD id = QRVKDIDirSpace::MfGetDirSpaceId(bare.GetString());

    QRVKDISearch plain;
    plain.mfSearch(id);
    EXPECT_EQ(found(plain), (std::vector<std::string>{"x.tif*", "y.pdf*"}));

    QRVKDISearch withKeyword;
    withKeyword.mfSetKeywords(KeywordsNamed(id, {"Red"}).get());
    withKeyword.m_bKeywordsEnable = 1;
    withKeyword.mfSearch(id);
    // Keywords are attached to rows, and without a database there are none, so neither file can
    // qualify.
    EXPECT_EQ(found(withKeyword), std::vector<std::string>{});

    // An enabled criterion without items does not restrict, and a search never makes a database.
    QRVKDISearch emptyCriterion;
    emptyCriterion.m_bMarkersEnable = 1;
    emptyCriterion.mfSearch(id);
    EXPECT_EQ(found(emptyCriterion).size(), 2u);
    // Checked last, after all three searches had the chance to create one.
    EXPECT_FALSE(Exists(bare + "/" + QRVKDIDirSpace::kDatabaseFileName));
}

// A multi-file document whose members are on disk but have no rows yet (a list copied in, a
// folder not scanned yet): a search shows it with the members it found, and leaves its list alone.
TEST_F(SearchTest, MembersWithoutRowsKeepTheirDocumentAndItsListFile)
{
    WriteFile(m_folder + "/p1.tif", "page one");
    WriteFile(m_folder + "/p2.tif", "page two");
    // q1.tif gets a row and q2.tif does not, which makes the second document half recorded.
    m_files.push_back(NewFile("q1.tif"));
    WriteFile(m_folder + "/q2.tif", "second page");
    const CString bothUnrecorded = m_folder + "/.copied" + QRVKDIDirSpace::MMVCFILE_EXT;
    const CString halfRecorded = m_folder + "/.half" + QRVKDIDirSpace::MMVCFILE_EXT;
    const std::string bothText = "p1.tif\r\np2.tif\r\n";
    // The list spells the first member in capitals, yet the expected text has q1.tif, so members
    // are matched without regard to case and shown under the recorded name.
    const std::string halfText = "Q1.TIF\r\nq2.tif\r\n";
    WriteFile(bothUnrecorded, bothText);
    WriteFile(halfRecorded, halfText);

    // Every found member is described with its document: "[p1.tif* p2.tif*]".
    const auto described = [](QRVKDISearch& search) {
        std::vector<std::string> names;
        for (MCObIterator it(search.mfGetResults()); !it.mfIsOver(); it.mfNext()) {
            auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            const auto mark = [](QRVKDI_T_File* f) {
                return f->mfGetFileName().str() +
                       (f->mfGetPrimaryKey() == QRVKDISearch::kDiskOnlyKey ? "*" : "");
            };
            // A multi-file document is also a file record, so this test decides between the
            // bracketed form and a plain name.
            auto* document = dynamic_cast<QRVKDI_T_FileVC*>(file);
            if (!document) {
                names.push_back(mark(file));
                continue;
            }
            std::string text = "[";
            for (MCObIterator m(document->mfGetT_Files()); !m.mfIsOver(); m.mfNext()) {
                // A size above 1 means that something already follows the opening bracket, so a
                // space is due.
                text += (text.size() > 1 ? " " : "") + mark(static_cast<QRVKDI_T_File*>(m.mfGetObject()));
            }
            names.push_back(text + "] current " + mark(document->mfGetT_File()));
        }
        // Sorting makes the comparison independent of result order; "[" comes before the small
        // letters, so documents lead.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Members appear only inside their document and not again as single files.
    const std::vector<std::string> expected = {"[p1.tif* p2.tif*] current p1.tif*",
                                               "[q1.tif q2.tif*] current q1.tif",
                                               "a.tif",
                                               "b.tif",
                                               "c.tif",
                                               "d.tif",
                                               "e.pdf",
                                               "f.txt*"};
    QRVKDISearch everything;
    everything.mfSearch(m_id);
    EXPECT_EQ(described(everything), expected);

    // Only the member without a row is found: its document still holds both.
    QRVKDISearch onePattern;
    onePattern.m_bFilesEnable = 1;
    setPatterns(onePattern, {"q2.tif"});
    onePattern.mfSearch(m_id);
    // The pattern fits q2.tif alone, so that member is the current one, though q1.tif has the row.
    EXPECT_EQ(described(onePattern), (std::vector<std::string>{"[q1.tif q2.tif*] current q2.tif*"}));

    // Compared byte for byte, so even changed line ends or the capitals of Q1.TIF put right would
    // show.
    EXPECT_EQ(readWhole(bothUnrecorded), bothText);
    EXPECT_EQ(readWhole(halfRecorded), halfText);
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME LIKE 'p%'"), "0");
}

} // namespace

// What a criterion found is looked up on disk by the rows' names rather than in a listing of the
// folder; either way the same documents come back, with the same sizes and dates: a row whose file
// is gone, became a folder or is a link to nowhere gives none, a name holding a wildcard is only
// itself, and a link to a document stands for it.
TEST_F(SearchTest, FoundRowsAreOnDiskByTheirNamesAsTheListingHasThem)
{
    const char* const names[] = {"plain.tif", "gone.tif", "folder.tif",
                                 "star*.tif", "link.tif", "dangling.tif"};
    std::vector<std::unique_ptr<QRVKDI_T_File>> rows;
    // All six rows are made while their files exist; the files are changed only afterwards, so
    // rows and disk disagree in a known way.
    for (const char* name : names) {
        rows.push_back(NewFile(name));
        AttachKeywords(*rows.back(), {"Due"});
    }
    // It has neither row nor keyword, so it could only come in if "star*.tif" were taken as a
    // pattern.
    WriteFile(m_folder + "/starX.tif", "a name the wildcard would match");
    const auto path = [&](const char* name) { return (m_folder + "/" + name).str(); };
    ASSERT_EQ(::unlink(path("gone.tif").c_str()), 0);
    ASSERT_EQ(::unlink(path("folder.tif").c_str()), 0);
    // The name must be free before mkdir or symlink can use it, hence the unlink before each.
    ASSERT_EQ(::mkdir(path("folder.tif").c_str(), 0700), 0);
    ASSERT_EQ(::unlink(path("link.tif").c_str()), 0);
    // A relative target is resolved from the link's own folder, so plain.tif is the one beside it.
    ASSERT_EQ(::symlink("plain.tif", path("link.tif").c_str()), 0);
    ASSERT_EQ(::unlink(path("dangling.tif").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.tif", path("dangling.tif").c_str()), 0);

    struct Found
    {
        std::string name;
        double size;
        double date;
        // Compares sizes and dates exactly, without tolerance, so both ways of looking must read
        // the same values.
        bool operator==(const Found&) const = default;
    };
    const auto search = [&](bool listing) {
        QRVKDISearch s;
        s.mfSetKeywords(KeywordsNamed(m_id, {"due"}).get());
        s.m_bKeywordsEnable = 1;
        if (listing) {
            // A pattern makes the search list the folder.
            setPatterns(s, {"*"});
            s.m_bFilesEnable = 1;
        }
        s.mfSearch(m_id);
        std::vector<Found> out;
        for (int32_t i = 0; i < s.mfGetResults()->mfGetEntry(); ++i) {
            auto* file = static_cast<QRVKDI_T_File*>((*s.mfGetResults())[i]);
            out.push_back({file->mfGetFileName().str(), file->mfGetFileSize(), file->mfGetFileDate()});
        }
        return out;
    };
    const std::vector<Found> byName = search(false);
    std::vector<std::string> namesFound;
    for (const Found& f : byName) {
        namesFound.push_back(f.name);
    }
    EXPECT_EQ(namesFound, (std::vector<std::string>{"plain.tif", "star*.tif", "link.tif"}));
    struct stat plain = {};
    ASSERT_EQ(::stat(path("plain.tif").c_str(), &plain), 0);
    // Guards the index 2 used next, which is link.tif.
    ASSERT_EQ(byName.size(), 3u);
    // The target holds "content of plain.tif", 20 bytes. The link itself would measure 9, the
    // length of its target's name.
    EXPECT_EQ(byName[2].size, static_cast<double>(plain.st_size)) << "the link's document is its target";
    EXPECT_TRUE(search(true) == byName);
}
