// What the search dialog's controls hold, turned into a search condition. Kept apart from the
// widgets so that the rules for words, patterns and dates are one function each.
#pragma once

#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CString.h"

#include <memory>
#include <vector>

class MCObCollection;
class QRVKDISearch;
class QRVKIDDrawfigure;

// An all/any list's answer: the "All" item, another item, or nothing chosen.
enum : int
{
    QRVKMASR_ANY = 0,
    QRVKMASR_ALL = 1,
    QRVKMASR_NONE_CHOSEN = -1,
};

struct QRVKMASRConditionInput
{
    bool useFiles = false;
    bool useDates = false;
    bool useTags = false;
    bool useTexts = false;
    bool useKeywords = false;
    bool useMarkers = false;
    int keywordsAll = QRVKMASR_ALL;
    int markersAll = QRVKMASR_ALL;
    int tagsAll = QRVKMASR_ALL;
    int textsAll = QRVKMASR_ALL;
    CString tagText;
    CString searchText;
    CString fileText;
    COleDateTime from;
    COleDateTime to;
    // The chosen keywords (not owned; none for no keyword).
    MCObCollection* keywords = nullptr;
    // The figures picked in the marker rows, then the stamp rows (not owned).
    std::vector<QRVKIDDrawfigure*> markers;
};

// The longest file pattern a condition keeps, in bytes.
constexpr size_t kQRVKMASRMaxPatternBytes = 259;

// The words of a tag or text edit: every line break (CR LF, and the LF or CR a Linux edit gives)
// becomes a blank, the text is split at ASCII blanks, and each trimmed, non-empty piece is a word.
std::vector<CString> MfSplitSearchWords(const CString& text);
// The patterns of the file-name edit: split at ";", trimmed, empty ones dropped, each cut to
// kQRVKMASRMaxPatternBytes on a character boundary.
std::vector<CString> MfSplitFilePatterns(const CString& text);

// A new condition from the controls, or null when the dates are reversed while "Date" is ticked
// (the caller shows the message). Reversed dates without "Date" are left unset. Raw texts are kept
// so that a loaded condition fills the edits again.
std::unique_ptr<QRVKDISearch> MfBuildSearchCondition(const QRVKMASRConditionInput& input);
