// The drawn figures laid over image pages: the base of lines, rectangles and image figures, their
// factory by kind, the list functions of a view (draw, hit test, handles, selection) and the stored
// form through which figures travel between views and programs.
//
// Coordinates are pixels of the page image; a window point is figure × zoom + origin − scroll.
//
// Stored form (schema 1, little-endian), written and read in this order:
//   kind i32 | rect left, top, right, bottom i32 × 4 | line width i32 | line colour u32 |
//   fill colour u32 | filled i32 | start x, y i32 × 2 | end x, y i32 × 2 | pen style i32 |
//   selected i32 | (image figures only) file name as an archived string
// The hit handle, the cached image and the colour it was decoded for are never stored. A reader
// refuses coordinates and widths beyond ±2^29 pixels.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <memory>
#include <vector>

class CArchive;
class CDC;
class MCObCollection;
class QRegion;
class QWidget;

// Figure kinds: the kind decides the class the factory makes.
enum : int32_t
{
    QRVKID_KIND_IMAGEMARKER = 1,
    QRVKID_KIND_STAMP = 2,
    // Top bit set: a line whose pen style is the kind with the top bit cleared.
    QRVKID_KIND_LINE = static_cast<int32_t>(0x80000000u),
};

// Handle numbers of the handle tests and the tracking loop.
enum : int
{
    QRVKID_HANDLE_TOPLEFT = 151,
    QRVKID_HANDLE_TOP = 152,
    QRVKID_HANDLE_TOPRIGHT = 153,
    QRVKID_HANDLE_LEFT = 154,
    QRVKID_HANDLE_RIGHT = 155,
    QRVKID_HANDLE_BOTTOMLEFT = 156,
    QRVKID_HANDLE_BOTTOM = 157,
    QRVKID_HANDLE_BOTTOMRIGHT = 158,
    QRVKID_HANDLE_START = 159,
    QRVKID_HANDLE_END = 160,
    // On no handle; to the tracking loop, a new figure being drawn.
    QRVKID_HANDLE_NONE = 161,
};

// Key flag of the tracking loop: Shift held.
constexpr uint32_t QRVKID_MK_SHIFT = 4;

class QRVKIDDrawfigure : public CObject
{
    DECLARE_SERIAL(QRVKIDDrawfigure)
    friend class QRVKIDFigureTracker;

public:
    ~QRVKIDDrawfigure() override = default;

    void Serialize(CArchive& ar) override;

    virtual void mfDraw(CDC* dc, QWidget* window, double zoom, CPoint origin);
    // The outline drawn while tracking.
    virtual void mfDrawImage(CDC* dc, QWidget* window, double zoom, CPoint origin);
    // The outline drawn while dragging: moved by to − from instead of origin − scroll.
    virtual void mfDrawDragImage(CDC* dc, CPoint from, double zoom, CPoint to);
    virtual void mfSetRect(CRect rect) { m_rect = rect; }
    // Normalises the stored rectangle in place and returns it.
    virtual CRect& mfGetRect();
    virtual void mfSetStartPoint(CPoint point) { m_startPoint = point; }
    virtual CPoint& mfGetStartPoint() { return m_startPoint; }
    virtual void mfSetEndPoint(CPoint point) { m_endPoint = point; }
    virtual CPoint& mfGetEndPoint() { return m_endPoint; }
    // Sets line and fill colour; returns the previous line colour.
    virtual COLORREF mfSetColor(COLORREF color);
    virtual COLORREF mfGetColor() { return m_lineColor; }
    // The blocking form of tracking for callers that wait for the result: runs the tracker
    // (QRVKIDFigureTracker) on the window until the left button is released. rect is not used.
    virtual int mfTrackObject(QWidget* window, UINT flags, CPoint point, int handle, CRect rect, double zoom,
                              CPoint origin);
    // Erases the old outline and draws the new one in exclusive-or; drawing the same outline twice
    // restores the picture.
    virtual void mfDrawTrackImage(CDC* dc, QWidget* window, CRect oldRect, CRect newRect, CPoint oldEnd,
                                  CPoint newEnd, double zoom, CPoint origin);
    virtual int mfCheck() { return 0; }
    virtual int mfRectCheck() { return 1; }
    // Whether the window point plus offset lies in the figure's region at the zoom.
    virtual int mfHitTest(CPoint point, CPoint offset, double zoom);
    // Fills region with the figure's hit area in zoomed figure coordinates; unchanged when none.
    virtual void mfGetRgn(QRegion* region, double zoom) {}
    virtual int mfHitHandle(CPoint point, CPoint offset, double zoom);
    // Whether point lies in the 7 × 7 hot area of the handle at (x, y).
    virtual int mfHitHandleTip(CPoint point, int x, int y);
    virtual CSize mfScaleMultiple(CSize size, double factor);
    virtual CRect mfScaleMultiple(CRect rect, double factor);
    virtual CPoint mfScaleMultiple(CPoint point, double factor);
    virtual CSize mfScaleDivide(CSize size, double factor);
    virtual CRect mfScaleDivide(CRect rect, double factor);
    virtual CPoint mfScaleDivide(CPoint point, double factor);
    virtual int mfIsFigure() { return 1; }
    virtual int mfIsText() { return 1; }
    // The text-figure members have no effect: the system has no text figure.
    virtual void mfSetTextInfo(QWidget* window, double zoom, int32_t size, CPoint origin) {}
    virtual void mfSetBold(int) {}
    virtual int mfGetBold() { return 0; }
    virtual void mfSetItalic(int) {}
    virtual int mfGetItalic() { return 0; }
    virtual void mfSetUnderline(int) {}
    virtual int mfGetUnderline() { return 0; }
    virtual void mfSetVertical(int) {}
    virtual int mfGetVertical() { return 0; }
    virtual void mfSetSelectcon(int selected) { m_selected = selected; }
    virtual int mfGetSelectcon() { return m_selected; }
    virtual void mfSetFileName(const char* fileName) {}
    virtual CString mfGetFileName() { return CString(); }
    virtual void mfSetLineWidth(int width) { m_lineWidth = width; }
    virtual int mfGetLineWidth() { return m_lineWidth; }
    // A deep copy through the stored form: every stored member, the hit handle back at 161 and no
    // cached image. The caller owns it.
    virtual QRVKIDDrawfigure* mfClone();
    virtual int mfGetKind() { return m_kind; }
    virtual void mfSetInitialRect(CPoint point, CPoint origin) {}

    // Sets the pen style; returns the previous one.
    int mfSetStyle(int style);
    int mfGetStyle() const { return m_penStyle; }
    // The handle last found by the handle test.
    int mfGetHitHandle() const { return m_hitHandle; }
    int mfGetFilled() const { return m_filled; }
    COLORREF mfGetFillColor() const { return m_fillColor; }

    // A new figure of the class the kind names (the caller owns it): start point the rectangle's
    // top-left, end point its bottom-right, rectangle the normalised one, then file name (kept by
    // image figures only), colour (line and fill) and line width.
    static QRVKIDDrawfigure* MfCreateDrawTool(int kind, const CRect* rect, COLORREF color, int lineWidth,
                                              const char* fileName);
    // The number of figures wholly outside the paper (0, 0, cx, cy).
    static int MfCheckFigureOutofPaper(MCObCollection* figures, CSize paper);
    // Removes and deletes the figures wholly outside the paper, by the same test as the count.
    static void MfDeleteFigureOutofPaper(MCObCollection* figures, CSize paper);

    static void MfDraw(CDC* dc, QWidget* window, MCObCollection* figures, double zoom, CPoint origin);
    // The topmost figure under the window point, or null.
    static QRVKIDDrawfigure* MfHitTest(QWidget* window, MCObCollection* figures, CPoint point, double zoom,
                                       CPoint origin);
    // The handle under the point of the one selected figure; 161 unless exactly one is selected.
    static int MfHitHandle(QWidget* window, MCObCollection* figures, CPoint point, double zoom,
                           CPoint origin);
    static QRVKIDDrawfigure* MfGetSelectedFigure(MCObCollection* figures);
    // Rubber-band selection from the press point until the left button comes up (QRVKIDRubberBand,
    // run modally), then mfSelect with the band.
    static void MfSelectFigures(QWidget* window, MCObCollection* figures, CPoint start, CPoint origin);
    // Selects the figures both of whose stored corners lie in rect (right and bottom excluded) and
    // deselects the others.
    static void mfSelect(QWidget* window, MCObCollection* figures, CRect rect, CPoint origin);
    // Inverts the two rectangles (black pen of width 1, black brush).
    static void mfDrawSelectImage(CDC* dc, CRect a, CRect b);

    // The window's horizontal and vertical scroll positions: those of the scroll area the window is,
    // or is the viewport of; (0, 0) for any other window and for none.
    static CPoint MfGetScrollPosition(const QWidget* window);
    // Readers of figure archives from outside (clipboard, drop, database, another program) accept
    // only figures and the collections that hold them; every length is checked by the archive.
    static void MfAllowFigureClasses(CArchive& ar);
    static std::unique_ptr<MCObCollection> MfReadFigureCollection(CArchive& ar);
    static std::unique_ptr<QRVKIDDrawfigure> MfReadFigure(CArchive& ar);

protected:
    explicit QRVKIDDrawfigure(int kind = 0) : m_kind(kind) {}

    // The truncating conversion of every scaled coordinate. It saturates at ±2^29, so that neither
    // a scaled value plus an origin, nor the width between two of them, can overflow.
    static constexpr int32_t kMaxCoordinate = 1 << 29;
    static int32_t MfScaleValue(double value);

    int32_t m_kind;
    int32_t m_lineWidth = 1;
    COLORREF m_lineColor = 0;
    COLORREF m_fillColor = 0;
    int32_t m_filled = 0;
    int32_t m_penStyle = 0;
    int32_t m_selected = 0;
    CRect m_rect;
    CPoint m_endPoint;
    CPoint m_startPoint;
    int32_t m_hitHandle = QRVKID_HANDLE_NONE;
};
