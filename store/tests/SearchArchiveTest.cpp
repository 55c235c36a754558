// Saved conditions: a condition written to a file and read back, copies of one, a saved condition
// of the older form written byte by byte as the earlier program wrote it, and damaged or foreign
// files, which must give an archive error and leave a condition being loaded as it was.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CObList.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bytes of an archive as the class library writes them, put together by hand.
class Bytes
{
public:
    Bytes& w16(uint16_t v) { return raw(&v, 2); }
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& u32(uint32_t v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& str(const std::string& s)
    {
        const auto n = static_cast<uint8_t>(s.size());
        raw(&n, 1);
        return raw(s.data(), s.size());
    }
    // A class not seen yet in the archive: its tag, schema and name.
    Bytes& newClass(const std::string& name, uint16_t schema)
    {
        w16(0xFFFF).w16(schema).w16(static_cast<uint16_t>(name.size()));
        return raw(name.data(), name.size());
    }
    Bytes& knownClass(uint16_t index) { return w16(static_cast<uint16_t>(0x8000 | index)); }
    // An id object's part: the id, then the 32-byte name field.
    Bytes& idNamed(double id, const std::string& name)
    {
        f64(id);
        char field[32] = {};
        std::memcpy(field, name.data(), name.size());
        return raw(field, 32);
    }
    Bytes& raw(const void* data, size_t n)
    {
        const auto* p = static_cast<const char*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
    const std::string& str() const { return m_bytes; }

private:
    std::string m_bytes;
};

// How a hand-made older condition is damaged.
struct OldForm
{
    uint16_t schema = 1;
    // The marker criteria as a second reference to the keyword criteria (object 4).
    bool markersRepeatKeywords = false;
    int32_t fromStatus = 0;
};

// The older saved condition: keyword "Invoice", no markers, comment "paid", the pattern "*.tif", no
// results, from-bound 2026-01-05 12:00, to-bound unset, and the eight flags of that form.
std::string schemaOneCondition(const OldForm& form = {})
{
    Bytes b;
    b.newClass("QRVKDISearch", form.schema); // class 1, object 2
    // Keyword criteria.
    b.newClass("MCObCollection", 1).idNamed(0, ""); // class 3, object 4
    b.newClass("CObList", 0).w16(1);                 // class 5, container 6, one item
    b.newClass("QRVKDI_T_Keyword", 1);               // class 7, object 8
    b.w16(7).f64(12).str("Invoice").str("INVOICE");
    b.i32(1); // owning
    // Marker criteria: none.
    if (form.markersRepeatKeywords) {
        b.w16(4);
    } else {
        b.knownClass(3).idNamed(0, ""); // object 9
        b.knownClass(5).w16(0);         // container 10
        b.i32(1);
    }
    // Tag criteria.
    b.knownClass(3).idNamed(0, "");     // object 11
    b.knownClass(5).w16(1);             // container 12
    b.newClass("QRVKDI_T_Tag", 1);      // class 13, object 14
    b.w16(7).f64(3).str("paid").str("PAID");
    b.i32(1);
    // File patterns: one record.
    b.newClass("MCArrayTCHARPATH", 1).idNamed(0, ""); // class 15, object 16
    b.newClass("MCBigMemory", 1);                     // class 17, object 18
    b.i32(288).u32(0);
    char record[288] = {};
    std::memcpy(record, "*.tif", 5);
    b.raw(record, sizeof record);
    b.u32(288).i32(10).i32(1);
    // Results: none.
    b.knownClass(3).idNamed(0, ""); // object 19
    b.knownClass(5).w16(0);         // container 20
    b.i32(1);
    // Dates: status, value.
    b.i32(form.fromStatus).f64(46027.5);
    b.i32(0).f64(0);
    // Keywords all-of, markers all-of, tags all-of, files, dates, tags, keywords, markers enabled.
    for (const int32_t flag : {1, 0, 1, 1, 1, 1, 1, 0}) {
        b.i32(flag);
    }
    b.str("paid").str("*.tif");
    return b.str();
}

std::string readBytes(const CString& path)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const CString& path, const std::string& bytes)
{
    std::ofstream out(path.GetString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void save(const QRVKDISearch& search, const CString& path)
{
    CFile file(path.GetString(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&search);
    ar.Close();
}

std::unique_ptr<QRVKDISearch> load(const CString& path)
{
    CFile file(path.GetString(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    return QRVKDISearch::MfReadSearch(ar);
}

// A condition with something in every field.
std::unique_ptr<QRVKDISearch> fullCondition()
{
    auto search = std::make_unique<QRVKDISearch>();
    MCObCollection keywords;
    for (const char* name : {"Invoice", "Tax"}) {
        auto* keyword = new QRVKDI_T_Keyword(3);
        keyword->m_strViewName = name;
        keywords.mfAdd(keyword);
    }
    search->mfSetKeywords(&keywords);
    MCObCollection markers;
    auto* marker = new QRVKDI_T_Marker(3);
    marker->m_numKind = static_cast<int32_t>(0x80000002u);
    marker->m_numPoint = 3;
    marker->m_color = 0x0000FF;
    markers.mfAdd(marker);
    search->mfSetMarkers(&markers);
    MCObCollection tags;
    auto* tag = new QRVKDI_T_Tag(3);
    tag->m_strTag = "bezahlt 100%";
    tags.mfAdd(tag);
    search->mfSetTags(&tags);
    MCObCollection texts;
    auto* text = new QRVKDI_T_SearchText(3);
    text->m_strSrchTxt = "領収書";
    texts.mfAdd(text);
    search->mfSetSearchTexts(&texts);
    MCArrayTCHARPATH patterns(std::make_unique<MCBigMemory>(0), 0, 10);
    TCHARPATH record;
    std::strcpy(record.szPath, "*.pdf");
    patterns.mfAdd(record);
    std::strcpy(record.szPath, "scan-??.tif");
    patterns.mfAdd(record);
    search->mfSetFiles(&patterns);
    auto* result = new QRVKDI_T_File(3);
    result->mfSetPrimaryKey(QRVKDISearch::kDiskOnlyKey);
    result->mfSetFileName("scan-01.tif");
    result->mfSetFileAttr(1234, 46000.25, 0x20);
    search->mfGetResults()->mfAdd(result);
    search->m_dtFrom = COleDateTime(2026, 1, 5, 0, 0, 0);
    search->m_dtTo.SetStatus(COleDateTime::null);
    search->m_bKeywordsAnd = 1;
    search->m_bMarkersAnd = 2;
    search->m_bTagsAnd = 3;
    search->m_bSearchTextsAnd = 0;
    search->m_bFilesEnable = 4;
    search->m_bDatesEnable = 5;
    search->m_bTagsEnable = 6;
    search->m_bSearchTextsEnable = 7;
    search->m_bKeywordsEnable = 8;
    search->m_bMarkersEnable = 9;
    search->m_strTagText = "bezahlt 100%";
    search->m_strSearchText = "領収書";
    search->m_strFileText = "*.pdf;scan-??.tif";
    search->m_strErrorMessage = "not archived";
    return search;
}

// Every field of a condition as one text, to compare two conditions.
std::string describeSearch(const QRVKDISearch& s)
{
    std::string text;
    const auto add = [&](const std::string& part) { text += part + "\n"; };
    MCObCollection items;
    s.mfGetKeywords(items);
    for (int32_t i = 0; i < items.mfGetEntry(); ++i) {
        const auto* k = static_cast<QRVKDI_T_Keyword*>(items[i]);
        add("keyword " + k->m_strViewName.str() + " space " + std::to_string(k->mfGetDirSpace()));
    }
    s.mfGetMarkers(items);
    for (int32_t i = 0; i < items.mfGetEntry(); ++i) {
        const auto* m = static_cast<QRVKDI_T_Marker*>(items[i]);
        add(CString::Formatted("marker %08X %d %06X", static_cast<uint32_t>(m->m_numKind), m->m_numPoint, m->m_color)
                .str());
    }
    s.mfGetTags(items);
    for (int32_t i = 0; i < items.mfGetEntry(); ++i) {
        add("tag " + static_cast<QRVKDI_T_Tag*>(items[i])->m_strTag.str());
    }
    s.mfGetSearchTexts(items);
    for (int32_t i = 0; i < items.mfGetEntry(); ++i) {
        add("text " + static_cast<QRVKDI_T_SearchText*>(items[i])->m_strSrchTxt.str());
    }
    MCArrayTCHARPATH patterns(std::make_unique<MCBigMemory>(0), 0, 10);
    s.mfGetFiles(patterns);
    for (int32_t i = 0; i < patterns.mfGetEntry(); ++i) {
        add(std::string("pattern ") + patterns[i].szPath);
    }
    for (int32_t i = 0; i < s.mfGetResults()->mfGetEntry(); ++i) {
        auto* f = static_cast<QRVKDI_T_File*>((*s.mfGetResults())[i]);
        add(CString::Formatted("result %s key %g size %g date %g", f->mfGetFileName().GetString(),
                               f->mfGetPrimaryKey(), f->m_dblFileSize, f->m_dblFileDate)
                .str());
    }
    add(CString::Formatted("dates %d %.6f %d %.6f", s.m_dtFrom.m_status, s.m_dtFrom.m_dt, s.m_dtTo.m_status,
                           s.m_dtTo.m_dt)
            .str());
    add(CString::Formatted("flags %d %d %d %d %d %d %d %d %d %d", s.m_bKeywordsAnd, s.m_bMarkersAnd, s.m_bTagsAnd,
                           s.m_bSearchTextsAnd, s.m_bFilesEnable, s.m_bDatesEnable, s.m_bTagsEnable,
                           s.m_bSearchTextsEnable, s.m_bKeywordsEnable, s.m_bMarkersEnable)
            .str());
    add("texts " + s.m_strTagText.str() + "|" + s.m_strSearchText.str() + "|" + s.m_strFileText.str());
    return text;
}

class SearchArchiveTest : public ::testing::Test
{
protected:
    CString Path(const char* name) const { return m_tmp.Path(name); }
    TempFolder m_tmp;
};

TEST_F(SearchArchiveTest, ASavedConditionReadsBackWithEveryFieldButTheErrorText)
{
    const std::unique_ptr<QRVKDISearch> saved = fullCondition();
    save(*saved, Path("full.srch"));
    const std::unique_ptr<QRVKDISearch> loaded = load(Path("full.srch"));
    EXPECT_EQ(describeSearch(*loaded), describeSearch(*saved));
    EXPECT_TRUE(loaded->m_strErrorMessage.IsEmpty());

    // A copy is the same, and independent of its original.
    const std::unique_ptr<QRVKDISearch> copy = saved->mfClone();
    EXPECT_EQ(describeSearch(*copy), describeSearch(*saved));
    copy->mfReleaseWorkData();
    EXPECT_EQ(describeSearch(*saved), describeSearch(*loaded));
    MCObCollection none;
    copy->mfGetKeywords(none);
    EXPECT_EQ(none.mfGetEntry(), 0);
    EXPECT_EQ(copy->mfGetResults()->mfGetEntry(), 1) << "results, dates, flags and texts stay";
    EXPECT_EQ(copy->m_strFileText, "*.pdf;scan-??.tif");
}

TEST_F(SearchArchiveTest, TheCriteriaGivenAndTakenAreCopies)
{
    MCObCollection keywords;
    auto* keyword = new QRVKDI_T_Keyword(3);
    keyword->m_strViewName = "Invoice";
    keywords.mfAdd(keyword);
    QRVKDISearch search;
    search.mfSetKeywords(&keywords);
    keyword->m_strViewName = "changed by the caller";
    MCObCollection taken;
    taken.mfSetAutoDelete(false);
    search.mfGetKeywords(taken);
    ASSERT_EQ(taken.mfGetEntry(), 1);
    EXPECT_NE(taken[0], static_cast<CObject*>(keyword));
    EXPECT_EQ(static_cast<QRVKDI_T_Keyword*>(taken[0])->m_strViewName, "Invoice");
    EXPECT_TRUE(taken.mfIsAutoDelete()) << "the copies belong to the collection that took them";
    search.mfSetKeywords(nullptr);
    search.mfGetKeywords(taken);
    EXPECT_EQ(taken.mfGetEntry(), 0);
}

TEST_F(SearchArchiveTest, AnOlderSavedConditionLoadsWithoutSearchTextCriteria)
{
    writeBytes(Path("old.srch"), schemaOneCondition());
    const std::unique_ptr<QRVKDISearch> loaded = load(Path("old.srch"));
    const std::string expected = "keyword Invoice space 7\n"
                                 "tag paid\n"
                                 "pattern *.tif\n"
                                 "dates 0 46027.500000 0 0.000000\n"
                                 "flags 1 0 1 1 1 1 1 0 1 0\n"
                                 "texts paid||*.tif\n";
    EXPECT_EQ(describeSearch(*loaded), expected);

    // Loaded into a condition in use, the older form leaves what it lacks as it was.
    QRVKDISearch used;
    used.m_bSearchTextsAnd = 0;
    used.m_bSearchTextsEnable = 1;
    used.m_strSearchText = "kept";
    MCObCollection texts;
    texts.mfAdd(new QRVKDI_T_SearchText(1));
    used.mfSetSearchTexts(&texts);
    CFile file(Path("old.srch").GetString(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    QRVKDISearch::MfAllowSearchClasses(ar);
    uint32_t schema = 0;
    ASSERT_EQ(ar.ReadClass(RUNTIME_CLASS(QRVKDISearch), &schema), RUNTIME_CLASS(QRVKDISearch));
    ASSERT_EQ(schema, 1u);
    ar.MapObject(&used);
    ar.SetObjectSchema(schema);
    used.Serialize(ar);
    EXPECT_EQ(used.m_bSearchTextsAnd, 0);
    EXPECT_EQ(used.m_bSearchTextsEnable, 1);
    EXPECT_EQ(used.m_strSearchText, "kept");
    used.mfGetSearchTexts(texts);
    EXPECT_EQ(texts.mfGetEntry(), 0) << "the criteria collection is an empty one";
    EXPECT_EQ(used.m_strTagText, "paid");
}

// A change made to a good archive, and what it stands for.
struct Damage
{
    const char* name;
    std::string bytes;
};

TEST_F(SearchArchiveTest, DamagedOrForeignFilesGiveAnArchiveErrorAndLeaveTheConditionAsItWas)
{
    const std::unique_ptr<QRVKDISearch> saved = fullCondition();
    save(*saved, Path("good.srch"));
    const std::string good = readBytes(Path("good.srch"));
    const std::string old = schemaOneCondition();

    std::vector<Damage> damages;
    // Cut short anywhere, the newer and the older form.
    for (size_t length = 0; length < good.size(); length += 9) {
        damages.push_back({"a truncated file", good.substr(0, length)});
    }
    for (size_t length = 0; length < old.size(); length += 3) {
        damages.push_back({"a truncated older file", old.substr(0, length)});
    }
    // Another class where the condition should be: a figure list, a plain collection.
    {
        auto figures = std::make_unique<MCObCollection>();
        const CRect rect(0, 0, 10, 10);
        figures->mfAdd(QRVKIDDrawfigure::MfCreateDrawTool(1, &rect, 0, 1, "stamp.png"));
        CFile file(Path("figures.bin").GetString(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(figures.get());
        ar.Close();
    }
    damages.push_back({"a file of another class", readBytes(Path("figures.bin"))});
    damages.push_back({"schema 3", schemaOneCondition({.schema = 3})});
    // A keyword where the results should hold file records.
    {
        QRVKDISearch odd;
        auto* keyword = new QRVKDI_T_Keyword(1);
        keyword->m_strViewName = "not a file";
        odd.mfGetResults()->mfAdd(keyword);
        save(odd, Path("odd.srch"));
    }
    damages.push_back({"a keyword among the results", readBytes(Path("odd.srch"))});
    // A class of the system that has no place in a condition.
    {
        QRVKDISearch odd;
        MCObCollection strange;
        strange.mfAdd(new MCStringObject());
        odd.mfSetKeywords(&strange);
        save(odd, Path("strange.srch"));
    }
    damages.push_back({"a text object among the keywords", readBytes(Path("strange.srch"))});
    damages.push_back({"one collection read twice", schemaOneCondition({.markersRepeatKeywords = true})});
    damages.push_back({"a date status of 7", schemaOneCondition({.fromStatus = 7})});

    for (const Damage& damage : damages) {
        writeBytes(Path("damaged.srch"), damage.bytes);
        EXPECT_THROW(load(Path("damaged.srch")), CArchiveException)
            << damage.name << " (" << damage.bytes.size() << " bytes)";
        // Loaded over a condition in use, the condition keeps what it held.
        const std::unique_ptr<QRVKDISearch> used = fullCondition();
        const std::string before = describeSearch(*used);
        CFile file(Path("damaged.srch").GetString(), CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        QRVKDISearch::MfAllowSearchClasses(ar);
        try {
            uint32_t schema = 0;
            ar.ReadClass(RUNTIME_CLASS(QRVKDISearch), &schema);
            ar.MapObject(used.get());
            ar.SetObjectSchema(schema);
            used->Serialize(ar);
            ADD_FAILURE() << damage.name << " was read";
        } catch (const CArchiveException&) {
        }
        EXPECT_EQ(describeSearch(*used), before) << damage.name;
    }
}

} // namespace
