// A marker laid over one page of a document, link kind 3: a drawn line, an image marker or a stamp.
// It turns into a figure of the figure library and back, and serves as a search criterion.
//
// Table T_MARKER: DBL_ID (double, key from the T_MARKER seed), NUM_KIND (long: 1 image marker,
// 2 stamp, 0x80000000-0x80000004 a line of pen style 0-4), NUM_POINT (byte, line width), NUM_PAGE
// (long, the page), STR_FILENAME (text, the image file's name and extension, exactly as the disk
// spells it), STR_VALUE (text, the rectangle "left,top,right,bottom"), COLOR (32-bit colour
// 0x00BBGGRR).
#pragma once

#include "platform/mfc/ColorRef.h"
#include "platform/mfc/CRect.h"
#include "store/QRVKDIContentsBaseOnDBSearch.h"

class QRVKIDDrawfigure;

class QRVKDI_T_Marker : public QRVKDIContentsBaseOnDBSearch
{
    DECLARE_SERIAL(QRVKDI_T_Marker)
public:
    static constexpr BYTE kLinkKind = 3;

    explicit QRVKDI_T_Marker(WORD dirSpace = 0);

    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return kLinkKind; }
    // The files with a marker like this one on any page: an image marker of the same file and
    // colour, a stamp of the same file, a line of the same style, width and colour. Any other kind
    // searches nothing and leaves keys as they were.
    void mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append) override;

    // A new figure showing the marker (the caller owns it); rectangle items that are missing or no
    // number read as 0.
    QRVKIDDrawfigure* mfCreateDrawfigure() const;
    // Kind, colour, line width, rectangle and file name (name and extension) from the figure; page,
    // key and space stay.
    void mfSetDrawfigureFieldValue(QRVKIDDrawfigure* figure);
    // The rectangle STR_VALUE holds.
    CRect mfGetRect() const;

    // The folders image markers and stamps are found in; set at start.
    static void MfSetImageMarkerPath(const char* folder);
    static void MfSetStampMarkerPath(const char* folder);
    static CString MfGetImageMarkerPath();
    static CString MfGetStampMarkerPath();
    // Appends the figures offered for a marker type over rect in colour: 1 the ten lines (pen
    // styles 0-4, widths 1 and 3 each), 2 one image marker per image file of the image-marker
    // folder, 3 one stamp per image file of the stamp folder, in name order; nothing otherwise.
    static void MfCreateMarkerFigures(int type, CRect rect, COLORREF color, MCObCollection& out);

    double m_dblId = 0;
    int32_t m_numKind = 0;
    BYTE m_numPoint = 1;
    int32_t m_numPage = 0;
    CString m_strFileName;
    CString m_strValue;
    uint32_t m_color = 0;
};
