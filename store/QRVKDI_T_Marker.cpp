/*
 * Turns marker rows into drawable figures and back, and uses a marker as a pattern for finding
 * files. The rectangle travels as text that mfSetDrawfigureFieldValue writes and mfGetRect parses,
 * so both must keep the same order of sides. A row holds only a bare file name; its folder is
 * joined on again from two process-wide paths behind one mutex, which must be set before image
 * markers or stamps can be shown or offered.
 */
#include "store/QRVKDI_T_Marker.h"

#include "COMDLL/MCSubString.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "figures/QRVKIDDrawfigure.h"
#include "imaging/QRVKIMImage.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDI_T_Link.h"

#include <cstdlib>
#include <mutex>

IMPLEMENT_SERIAL(QRVKDI_T_Marker, QRVKDIContentsBaseOnDBSearch, 1)

namespace {

const QRVKDILinkKindRegistration markerRegistration(QRVKDI_T_Marker::kLinkKind,
                                                    RUNTIME_CLASS(QRVKDI_T_Marker));

// Bounds both the styles isLine accepts and the styles MfCreateMarkerFigures offers, so an offered
// line is also one that can be shown again.
constexpr int32_t kLineKinds = 5;

struct MarkerFolders
{
    std::mutex mutex;
    CString imageMarkers;
    CString stamps;
};

// Built on the first call, so it is ready even when a caller runs during the construction of other
// static objects.
MarkerFolders& folders()
{
    static MarkerFolders f;
    return f;
}

// The top bit marks a line and the low 31 bits hold its pen style: 0x80000004 passes, 0x80000005
// and 1 do not. The cast makes the bit tests work on the signed column value.
bool isLine(int32_t kind)
{
    const auto bits = static_cast<uint32_t>(kind);
    return (bits & 0x80000000u) != 0 && (bits & 0x7FFFFFFFu) < kLineKinds;
}

// The image file of a marker in its folder; none for a name that is not one plain file name (a
// damaged row must not reach outside the folder).
CString markerFile(const CString& folder, const CString& name)
{
    if (folder.IsEmpty() || !MfIsPlainName(name.GetString())) {
        return CString();
    }
    return MfPathAdd(folder, name);
}

} // namespace

QRVKDI_T_Marker::QRVKDI_T_Marker(WORD dirSpace) : QRVKDIContentsBaseOnDBSearch(dirSpace)
{
}

CString& QRVKDI_T_Marker::mfGetTableName(CString& out) const
{
    out = "T_MARKER";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_Marker::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_Marker>(m_wDirSpace);
}

void QRVKDI_T_Marker::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                        CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<QRVKDI_T_Marker> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &QRVKDI_T_Marker::m_dblId);
    f.mfColumn("NUM_KIND", &QRVKDI_T_Marker::m_numKind);
    f.mfColumn("NUM_POINT", &QRVKDI_T_Marker::m_numPoint);
    f.mfColumn("NUM_PAGE", &QRVKDI_T_Marker::m_numPage);
    f.mfColumn("STR_FILENAME", &QRVKDI_T_Marker::m_strFileName);
    f.mfColumn("STR_VALUE", &QRVKDI_T_Marker::m_strValue);
    f.mfColumn("COLOR", &QRVKDI_T_Marker::m_color);
}

CString& QRVKDI_T_Marker::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

// Selects the marker rows that match this one, then gathers the keys of the files linked to each.
// Page and rectangle take no part in the condition.
void QRVKDI_T_Marker::mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append)
{
    using QRVKDIField::MfLiteral;
    CString condition = "NUM_KIND = " + MfLiteral(m_numKind);
    if (m_numKind == QRVKID_KIND_IMAGEMARKER) {
        condition += " AND STR_FILENAME = " + MfLiteral(m_strFileName) + " AND COLOR = " + MfLiteral(m_color);
    } else if (m_numKind == QRVKID_KIND_STAMP) {
        // A stamp is matched by file alone, so its colour makes no difference here.
        condition += " AND STR_FILENAME = " + MfLiteral(m_strFileName);
    } else if (m_numKind < 0) {
        // Line kinds have the top bit set, which makes them negative as int32_t; the style is
        // already compared through NUM_KIND.
        condition += " AND NUM_POINT = " + MfLiteral(m_numPoint) + " AND COLOR = " + MfLiteral(m_color);
    } else {
        return;
    }
    // Emptied only after the kind is accepted, since a kind that searches nothing must leave the
    // caller's keys alone.
    if (!append) {
        keys.mfEmpty();
    }
    MCObCollection rows;
    mfLoadRecords(rows, condition, nullptr, 0);
    for (MCObIterator it(&rows); !it.mfIsOver(); it.mfNext()) {
        // Appends whatever the caller asked for, because each row's keys must join those of the
        // rows before it.
        QRVKDI_T_Link::MfLoadRightRecordKeys(
            keys, static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject()), 1, 0);
    }
}

// "10,20,110,70" gives left 10, top 20, right 110, bottom 70, while "10,20" gives 10, 20, 0, 0.
// Items are counted from 1, hence n + 1.
CRect QRVKDI_T_Marker::mfGetRect() const
{
    MCSubString items(",", m_strValue);
    int32_t sides[4] = {};
    for (int n = 0; n < 4; ++n) {
        CString item;
        items.mfGetItem(item, n + 1);
        sides[n] = std::atoi(item.GetString());
    }
    return CRect(sides[0], sides[1], sides[2], sides[3]);
}

QRVKIDDrawfigure* QRVKDI_T_Marker::mfCreateDrawfigure() const
{
    // Stays 0 for a kind that is no image marker, stamp or known line, and is passed on as 0 with
    // an empty path.
    int32_t kind = 0;
    CString folder;
    if (m_numKind == QRVKID_KIND_IMAGEMARKER) {
        kind = m_numKind;
        folder = MfGetImageMarkerPath();
    } else if (m_numKind == QRVKID_KIND_STAMP) {
        kind = m_numKind;
        folder = MfGetStampMarkerPath();
    } else if (isLine(m_numKind)) {
        kind = m_numKind;
    }
    const CRect rect = mfGetRect();
    // Only image markers and stamps are above 0 here; lines are negative and need no file.
    const CString path = kind > 0 ? markerFile(folder, m_strFileName) : CString();
    return QRVKIDDrawfigure::MfCreateDrawTool(kind, &rect, m_color, m_numPoint, path.GetString());
}

// A null figure leaves the record unchanged.
void QRVKDI_T_Marker::mfSetDrawfigureFieldValue(QRVKIDDrawfigure* figure)
{
    if (!figure) {
        return;
    }
    const CRect& rect = figure->mfGetRect();
    m_strValue.Format("%d,%d,%d,%d", rect.left, rect.top, rect.right, rect.bottom);
    m_color = figure->mfGetColor();
    m_numPoint = static_cast<BYTE>(figure->mfGetLineWidth() & 0xFF);
    const CString file = figure->mfGetFileName();
    // The folder is cut off because markerFile accepts only a plain name and adds the current
    // folder itself; the search also compares this bare name.
    m_strFileName = file.IsEmpty() ? CString() : MfPathGetFileName(file);
    m_numKind = figure->mfGetKind();
}

void QRVKDI_T_Marker::MfSetImageMarkerPath(const char* folder)
{
    const std::lock_guard lock(folders().mutex);
    // Null is stored as an empty string, which counts as no folder set.
    folders().imageMarkers = folder ? folder : "";
}

void QRVKDI_T_Marker::MfSetStampMarkerPath(const char* folder)
{
    const std::lock_guard lock(folders().mutex);
    folders().stamps = folder ? folder : "";
}

CString QRVKDI_T_Marker::MfGetImageMarkerPath()
{
    const std::lock_guard lock(folders().mutex);
    // The returned copy is made while the lock is still held, so a setter on another thread cannot
    // change the string midway.
    return folders().imageMarkers;
}

CString QRVKDI_T_Marker::MfGetStampMarkerPath()
{
    const std::lock_guard lock(folders().mutex);
    return folders().stamps;
}

void QRVKDI_T_Marker::MfCreateMarkerFigures(int type, CRect rect, COLORREF color, MCObCollection& out)
{
    if (type == 1) {
        for (int32_t style = 0; style < kLineKinds; ++style) {
            // Widths alternate within a style: style 0 width 1, style 0 width 3, style 1 width 1,
            // and so on. The style is combined into the kind's low bits, where isLine looks for
            // it.
            for (const int width : {1, 3}) {
                out.mfAdd(
                    QRVKIDDrawfigure::MfCreateDrawTool(QRVKID_KIND_LINE | style, &rect, color, width, ""));
            }
        }
        return;
    }
    if (type != 2 && type != 3) {
        return;
    }
    const CString folder = type == 2 ? MfGetImageMarkerPath() : MfGetStampMarkerPath();
    if (folder.IsEmpty()) {
        return;
    }
    const int32_t kind = type == 2 ? QRVKID_KIND_IMAGEMARKER : QRVKID_KIND_STAMP;
    for (const FindFileEntry& entry : MfFindFiles(MfPathAdd(folder, "*.*"))) {
        if (entry.IsDirectory()) {
            continue;
        }
        const CString path = MfPathAdd(folder, entry.name);
        // The pattern does not select by image type, so other files in the folder are dropped
        // here.
        if (QRVKIMImage::MfIsImageFile(path.GetString())) {
            out.mfAdd(QRVKIDDrawfigure::MfCreateDrawTool(kind, &rect, color, 1, path.GetString()));
        }
    }
}
