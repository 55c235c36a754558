/*
 * Turns the input of a search form into a QRVKDISearch, or into null when dates are in use and the
 * range runs backwards. Tag and search texts are split into words at blanks and line breaks, file
 * patterns at semicolons. Words and marker figures become records, patterns become entries of a
 * path array, and the unsplit texts are stored beside them. The dates are checked last, so a null
 * result discards a condition that is otherwise filled.
 */
#include "dialogs/QRVKMASR/QRVKMASRConditionBuilder.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"

#include <cstring>

namespace {

// Empty pieces are dropped after trimming: "a; ;b" gives "a" and "b". With no separator left, end
// is the text's size and start moves one past it, which ends the loop; an empty text gives no
// items.
std::vector<CString> splitTrimmed(std::string text, char separator)
{
    std::vector<CString> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        CString item(text.substr(start, end - start));
        item.Trim();
        if (!item.IsEmpty()) {
            items.push_back(item);
        }
        start = end + 1;
    }
    return items;
}

// The field to fill is a template argument, so one loop serves both tags and search texts. Each
// record is released into the collection once its word is set.
template <class Record, CString Record::*Field>
std::unique_ptr<MCObCollection> recordsOf(const std::vector<CString>& words)
{
    auto records = std::make_unique<MCObCollection>();
    for (const CString& word : words) {
        auto record = std::make_unique<Record>(0);
        record.get()->*Field = word;
        records->mfAdd(record.release());
    }
    return records;
}

} // namespace

std::vector<CString> MfSplitSearchWords(const CString& text)
{
    std::string flat = text.str();
    for (char& c : flat) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return splitTrimmed(flat, ' ');
}

std::vector<CString> MfSplitFilePatterns(const CString& text)
{
    std::vector<CString> patterns = splitTrimmed(text.str(), ';');
    for (CString& pattern : patterns) {
        // The limit counts bytes, so the length comes from MfUtf8CutLength instead of being cut at
        // the bare limit, which could split a character.
        pattern = pattern.Left(static_cast<int>(MfUtf8CutLength(pattern.str(), kQRVKMASRMaxPatternBytes)));
    }
    return patterns;
}

std::unique_ptr<QRVKDISearch> MfBuildSearchCondition(const QRVKMASRConditionInput& input)
{
    auto search = std::make_unique<QRVKDISearch>();
    search->m_bFilesEnable = input.useFiles;
    search->m_bDatesEnable = input.useDates;
    search->m_bTagsEnable = input.useTags;
    search->m_bSearchTextsEnable = input.useTexts;
    search->m_bKeywordsEnable = input.useKeywords;
    search->m_bMarkersEnable = input.useMarkers;
    search->m_bKeywordsAnd = input.keywordsAll;
    search->m_bMarkersAnd = input.markersAll;
    search->m_bTagsAnd = input.tagsAll;
    search->m_bSearchTextsAnd = input.textsAll;

    search->mfSetKeywords(input.keywords);

    MCObCollection markers;
    for (QRVKIDDrawfigure* figure : input.markers) {
        auto marker = std::make_unique<QRVKDI_T_Marker>(0);
        marker->mfSetDrawfigureFieldValue(figure);
        markers.mfAdd(marker.release());
    }
    search->mfSetMarkers(&markers);

    search->mfSetTags(
        recordsOf<QRVKDI_T_Tag, &QRVKDI_T_Tag::m_strTag>(MfSplitSearchWords(input.tagText)).get());
    search->m_strTagText = input.tagText;
    search->mfSetSearchTexts(recordsOf<QRVKDI_T_SearchText, &QRVKDI_T_SearchText::m_strSrchTxt>(
                                 MfSplitSearchWords(input.searchText))
                                 .get());
    search->m_strSearchText = input.searchText;

    MCArrayTCHARPATH files(std::make_unique<MCBigMemory>(0), 100, 100);
    for (const CString& pattern : MfSplitFilePatterns(input.fileText)) {
        TCHARPATH record;
        std::memcpy(record.szPath, pattern.GetString(), static_cast<size_t>(pattern.GetLength()));
        files.mfAdd(record);
    }
    search->mfSetFiles(&files);
    search->m_strFileText = input.fileText;

    // Equal dates form a valid range of one point. A reversed range matters only if dates are
    // used; otherwise the condition keeps its default dates.
    if (input.from.m_dt <= input.to.m_dt) {
        search->m_dtFrom = input.from;
        search->m_dtTo = input.to;
    } else if (input.useDates) {
        return nullptr;
    }
    return search;
}
