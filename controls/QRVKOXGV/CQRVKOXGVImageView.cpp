// The picture view control's state, its overlay and the members of its dispatch interface.
#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXGV/CQRVKOXGVApp.h"
#include "controls/QRVKOXGV/CQRVKOXGVBandLoop.h"
#include "controls/QRVKOXGV/CQRVKOXGVFigures.h"
#include "controls/QRVKOXGV/CQRVKOXGVGuard.h"
#include "controls/base/CQRVKOXShareViewCtlBase.h"
#include "controls/base/QRVKOXControlModule.h"
#include "figures/QRVKIDDrawRect.h"
#include "figures/QRVKIDFigureTracker.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDC.h"

namespace {

// Error of the stock property setters for a value they do not take.
constexpr uint16_t kInvalidPropertyValue = 380;
// Extents are stored in hundredths of a millimetre.
constexpr double kHimetricPerInch = 2540.0;

// VARIANT_TRUE is -1, not 1, so a plain conversion from bool would give automation callers the
// wrong value.
VARIANT_BOOL variantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

// Starts with an empty figure collection, so the members can work before SetDrawItems is called,
// and fills the dispatch table that GetIDOfName and Invoke use.
CQRVKOXGVImageView::CQRVKOXGVImageView(QWidget* parent)
    : CQRVKOXShareImageView(parent), m_pDrawItems(std::make_unique<MCObCollection>())
{
    setObjectName(QStringLiteral("CQRVKOXGVImageView"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // The drop target is registered with the window.
    viewport()->setAcceptDrops(true);

    // Wraps a member without arguments or result as a dispatch entry. The argument list is ignored
    // and an empty Variant is returned. Capturing this is fine because the table is itself a
    // member of the control.
    const auto method = [this](const char* name, DISPID id, void (CQRVKOXGVImageView::*member)()) {
        m_dispatch.mfAdd(name, id, 0, [this, member](std::vector<Variant>&) {
            (this->*member)();
            return Variant();
        });
    };
    method("DoCopy", DISPID_QRVKOXGV_DoCopy, &CQRVKOXGVImageView::DoCopy);
    method("DoPaste", DISPID_QRVKOXGV_DoPaste, &CQRVKOXGVImageView::DoPaste);
    method("DoDelete", DISPID_QRVKOXGV_DoDelete, &CQRVKOXGVImageView::DoDelete);
    method("DoUndo", DISPID_QRVKOXGV_DoUndo, &CQRVKOXGVImageView::DoUndo);
    method("BringToTop", DISPID_QRVKOXGV_BringToTop, &CQRVKOXGVImageView::BringToTop);
    method("BringToBottom", DISPID_QRVKOXGV_BringToBottom, &CQRVKOXGVImageView::BringToBottom);
    method("DoSelectAll", DISPID_QRVKOXGV_DoSelectAll, &CQRVKOXGVImageView::DoSelectAll);
    method("Refresh", DISPID_REFRESH, &CQRVKOXGVImageView::Refresh);
    method("AboutBox", DISPID_ABOUTBOX, &CQRVKOXGVImageView::AboutBox);
}

// The resets are done in the body, while the members that an ending loop may still touch are all
// alive.
CQRVKOXGVImageView::~CQRVKOXGVImageView()
{
    // A loop still running gives its figure back before the figures go.
    m_pTracker.reset();
    m_pBand.reset();
}

// A tracker or band object may exist without running, so each is asked whether it is tracking; the
// drag watch has no object here, just its flag.
bool CQRVKOXGVImageView::mfIsMouseLoopRunning() const
{
    return (m_pTracker && m_pTracker->mfIsTracking()) || (m_pBand && m_pBand->mfIsTracking()) || m_bWatchingDrag;
}

// Inverse of the placement used for painting. With client x 110, scroll 50, image origin 10 and
// zoom 2.0 the page x is (110 + 50 - 10) / 2 = 75.
CPoint CQRVKOXGVImageView::mfClientToPage(CPoint client)
{
    const CPoint scroll = mfGetScrollPosition();
    const CPoint origin = mfGetImageOrigin();
    const double zoom = mfGetZoom();
    return CPoint(MfUnzoom(client.x + scroll.x - origin.x, zoom), MfUnzoom(client.y + scroll.y - origin.y, zoom));
}

// repaint() paints before it returns, whereas the update() used by most setters here queues a
// paint and lets several changes share it.
void CQRVKOXGVImageView::mfRepaintNow()
{
    viewport()->repaint();
}

// --- Properties ------------------------------------------------------------------------------------

VARIANT_BOOL CQRVKOXGVImageView::GetShowDrawItem() const
{
    return variantBool(m_bShowDrawItem);
}

void CQRVKOXGVImageView::SetShowDrawItem(VARIANT_BOOL show)
{
    // A nonzero value of either sign counts as true, so VARIANT_TRUE (-1) and 1 both show the
    // figures.
    MfQRVKOXGVGuard([&] {
        m_bShowDrawItem = show ? true : false;
        viewport()->update();
    });
}

void CQRVKOXGVImageView::SetUndoMax(int32_t steps)
{
    // Applies from the next edit on: the stack is not shortened now.
    m_nUndoMax = steps;
}

void CQRVKOXGVImageView::SetFileName(const CString& path)
{
    // The file is set first: if that throws, the undo stack and the trim frame survive. Once it
    // succeeds both are dropped, since they refer to the page shown before.
    MfQRVKOXGVGuard([&] {
        mfSetFileName(path);
        mfDeleteUndoStack();
        m_bUndoDropped = false;
        m_pTrimFrame.reset();
    });
}

void CQRVKOXGVImageView::SetZoom(double zoom)
{
    MfQRVKOXGVGuard([&] { mfSetZoom(zoom); });
}

std::unique_ptr<MCObCollection> CQRVKOXGVImageView::GetDrawItems()
{
    // The caller gets a clone that it owns. Editing it does not change the view until it is handed
    // back through SetDrawItems.
    return MfQRVKOXGVGuard([&]() -> std::unique_ptr<MCObCollection> {
        return m_pDrawItems ? m_pDrawItems->mfClone() : nullptr;
    });
}

// Null is refused rather than read as "no figures"; an empty collection clears the view. The new
// figures start without an undo history, so GetDrawItemUpdated reports false afterwards.
void CQRVKOXGVImageView::SetDrawItems(const MCObCollection* items)
{
    MfQRVKOXGVGuard([&] {
        if (items == nullptr) {
            throw CInvalidArgException(CString("DrawItems needs a collection of figures."));
        }
        // The clone is made before the old figures are released, so a failing clone leaves the
        // control with what it had.
        mfReplaceFigures(items->mfClone());
        mfDeleteUndoStack();
        m_bUndoDropped = false;
        m_pTrimFrame.reset();
        viewport()->update();
    });
}

std::unique_ptr<QRVKIDDrawfigure> CQRVKOXGVImageView::GetDrawTool()
{
    // Null means that no figure was given as a tool, which is also the state after SetSelectTool.
    return MfQRVKOXGVGuard([&]() -> std::unique_ptr<QRVKIDDrawfigure> {
        return m_pDrawTool ? std::unique_ptr<QRVKIDDrawfigure>(m_pDrawTool->mfClone()) : nullptr;
    });
}

void CQRVKOXGVImageView::SetDrawTool(QRVKIDDrawfigure* figure)
{
    MfQRVKOXGVGuard([&] {
        if (figure == nullptr) {
            throw CInvalidArgException(CString("DrawTool needs a figure."));
        }
        // The control keeps its own clone, and the tool number comes from the figure's kind.
        // SetSelectTool cannot be used for this step because it discards m_pDrawTool.
        m_pDrawTool.reset(figure->mfClone());
        m_nSelectTool = m_pDrawTool->mfGetKind();
        mfUnselectAll();
        m_pTrimFrame.reset();
        viewport()->update();
    });
}

void CQRVKOXGVImageView::SetSelectTool(int32_t tool)
{
    // Choosing the current tool again keeps the selection and the trim frame, but it still drops a
    // figure set by SetDrawTool, because that happens outside the comparison.
    MfQRVKOXGVGuard([&] {
        if (tool != m_nSelectTool) {
            m_nSelectTool = tool;
            mfUnselectAll();
            m_pTrimFrame.reset();
            viewport()->update();
        }
        m_pDrawTool.reset();
        mfUpdateCursor();
    });
}

VARIANT_BOOL CQRVKOXGVImageView::GetIsEnableCopy()
{
    return variantBool(mfCanCopy());
}

VARIANT_BOOL CQRVKOXGVImageView::GetIsEnableDelete()
{
    return variantBool(mfCanDelete());
}

VARIANT_BOOL CQRVKOXGVImageView::GetIsEnableUndo()
{
    // Undo is offered just while the figures are shown, since its effect could not be seen
    // otherwise. A null stack counts as empty.
    return variantBool(m_bShowDrawItem && m_pUndo && m_pUndo->mfGetEntry() > 0);
}

VARIANT_BOOL CQRVKOXGVImageView::GetDrawItemUpdated()
{
    // A dropped snapshot keeps this true even when the stack is empty. With a limit of 2, three
    // edits drop the first snapshot; two undos then empty the stack, yet the figures still differ
    // from the start.
    return variantBool((m_pUndo && m_pUndo->mfGetEntry() > 0) || m_bUndoDropped);
}

void CQRVKOXGVImageView::SetDrawItemUpdated(VARIANT_BOOL updated)
{
    // Setting false declares the present figures to be the unchanged state, which also gives up
    // the undo history. Setting true does nothing.
    if (!updated) {
        mfDeleteUndoStack();
        m_bUndoDropped = false;
    }
}

// Enabled when moving the selection up would change the order. Listed from bottom to top,
// "selected, unselected" gives true and "unselected, selected" gives false. With nothing selected,
// or everything selected, it is false.
VARIANT_BOOL CQRVKOXGVImageView::GetIsEnableBringToTop()
{
    return MfQRVKOXGVGuard([&] {
        if (!m_bShowDrawItem) {
            return VARIANT_FALSE;
        }
        // From the top down: an unselected figure met before a selected one.
        const std::vector<QRVKIDDrawfigure*> list = MfFiguresOf(m_pDrawItems.get());
        bool unselectedAbove = false;
        for (auto at = list.rbegin(); at != list.rend(); ++at) {
            if (!(*at)->mfGetSelectcon()) {
                unselectedAbove = true;
            } else if (unselectedAbove) {
                return VARIANT_TRUE;
            }
        }
        return VARIANT_FALSE;
    });
}

// Mirror of GetIsEnableBringToTop: from bottom to top, "unselected, selected" gives true, while
// "selected, unselected" gives false as the selection is at the bottom already.
VARIANT_BOOL CQRVKOXGVImageView::GetIsEnableBringToBottom()
{
    return MfQRVKOXGVGuard([&] {
        if (!m_bShowDrawItem) {
            return VARIANT_FALSE;
        }
        // From the bottom up: an unselected figure met before a selected one.
        bool unselectedBelow = false;
        for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
            if (!figure->mfGetSelectcon()) {
                unselectedBelow = true;
            } else if (unselectedBelow) {
                return VARIANT_TRUE;
            }
        }
        return VARIANT_FALSE;
    });
}

void CQRVKOXGVImageView::SetImagePage(int32_t page)
{
    // The figures, the undo stack and the trim frame are not touched here; a caller with other
    // figures for the new page sets them through SetDrawItems.
    MfQRVKOXGVGuard([&] {
        mfSetPage(page);
        viewport()->update();
    });
}

void CQRVKOXGVImageView::SetZoomFit(int32_t fit)
{
    // Mode 0 ends the fitting and goes back to zoom 1.0. For another mode the zoom comes from
    // mfCalcZoom, which is asked after the mode has been stored.
    MfQRVKOXGVGuard([&] {
        mfSetZoomFitMode(fit);
        mfSetZoom(fit != 0 ? mfCalcZoom() : 1.0);
        mfInvalidateControl();
    });
}

int32_t CQRVKOXGVImageView::GetImageMaxPage()
{
    // Without a loaded page the answer is 0, and the base's page count is not consulted.
    return mfHasLoadedPage() ? mfGetMaxPage() : 0;
}

VARIANT_BOOL CQRVKOXGVImageView::GetIsEnableSelectAll()
{
    // With the trim tool, selecting all frames the whole page, so it depends neither on figures
    // being present nor on their being shown.
    if (m_nSelectTool == QRVKOXGV_TOOL_TRIM) {
        return VARIANT_TRUE;
    }
    return variantBool(m_bShowDrawItem && m_pDrawItems && m_pDrawItems->mfGetEntry() > 0);
}

// Takes 0 (flat) or 1 (3-D). The value is checked before it is stored, so a refused one changes
// nothing.
void CQRVKOXGVImageView::SetAppearance(int16_t appearance)
{
    if (appearance != 0 && appearance != 1) {
        throw COleDispatchException(CString("Invalid property value."), kInvalidPropertyValue);
    }
    m_sAppearance = appearance;
    // The appearance shows in the frame alone, so the current border style is applied again to
    // redraw it in the new look.
    SetBorderStyle(m_sBorderStyle);
}

// Takes 0 (no border) or 1 (border) and turns it, together with m_sAppearance, into a Qt frame.
// Callers that change both must therefore set m_sAppearance first.
void CQRVKOXGVImageView::SetBorderStyle(int16_t style)
{
    if (style != 0 && style != 1) {
        throw COleDispatchException(CString("Invalid property value."), kInvalidPropertyValue);
    }
    m_sBorderStyle = style;
    // A border is a sunken edge in the 3-D appearance, a plain line in the flat one.
    if (style == 0) {
        setFrameStyle(QFrame::NoFrame);
    } else if (m_sAppearance == 1) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
}

// --- Methods ---------------------------------------------------------------------------------------

void CQRVKOXGVImageView::DoPreparePrintDC(CDC* dc, int32_t page)
{
    mfPreparePrintDC(dc, page);
}

void CQRVKOXGVImageView::DoPrint(CDC* dc, int32_t page)
{
    mfPrintPage(dc, page);
}

void CQRVKOXGVImageView::SetPrintDrawItems(const MCObCollection* items)
{
    // Null takes the print set away, and printing falls back to the control's own figures. An
    // empty collection is different: it is kept and prints no figures.
    m_pPrintDrawItems.reset();
    if (items) {
        m_pPrintDrawItems = items->mfClone();
    }
}

void CQRVKOXGVImageView::Refresh()
{
    mfRepaintNow();
}

void CQRVKOXGVImageView::AboutBox()
{
    MfQRVKOXGVModule().mfAboutBox();
}

std::vector<CString> CQRVKOXGVImageView::GetPropPageIDs() const
{
    return {CString(CLSID_QRVKOXGVPropPage), CString(CLSID_StockColorPage)};
}

// Stored form of the properties (little-endian): version u32 (0x00010000) | extent cx, cy i32 in
// hundredths of a millimetre | BackColor u32 | Appearance i16 | BorderStyle i16. A reader takes any
// version 1.x.
void CQRVKOXGVImageView::SaveProperties(CArchive& ar)
{
    // The extent is stored as a physical size, so a control saved on one screen keeps its size on
    // another resolution. 96 dots per inch stands in when the widget reports none.
    const double dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    ar << QRVKOXGV_PROPERTY_VERSION;
    // Adding 0.5 before the cast rounds to the nearest unit. A width of 192 pixels at 96 dpi gives
    // 192 * 2540 / 96 = 5080, which is 50.8 mm.
    ar << static_cast<int32_t>(width() * kHimetricPerInch / dpiX + 0.5);
    ar << static_cast<int32_t>(height() * kHimetricPerInch / dpiY + 0.5);
    ar << static_cast<uint32_t>(mfGetBackColor());
    ar << m_sAppearance << m_sBorderStyle;
}

// Reads everything into locals, checks it, and then applies it, so a stream that is refused leaves
// the control's size, colour and frame as they were. The reading order must match SaveProperties.
void CQRVKOXGVImageView::LoadProperties(CArchive& ar)
{
    uint32_t version = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t backColor = 0;
    int16_t appearance = 0;
    int16_t borderStyle = 0;
    ar >> version;
    // Compares the upper 16 bits, the major version: 0x00010003 is read, 0x00020000 is refused.
    // The check comes before the other fields because a different major version may lay them out
    // differently.
    if ((version >> 16) != (QRVKOXGV_PROPERTY_VERSION >> 16)) {
        throw CArchiveException(CArchiveException::badSchema);
    }
    ar >> cx >> cy >> backColor >> appearance >> borderStyle;
    // An extent up to a metre each way; colours are OLE colours (a system colour has the top bit).
    constexpr int32_t kMaxExtent = 100000;
    // The colour mask lets the top bit through and refuses the other seven bits of the high byte:
    // 0x80000005 passes, 0x01000000 does not. Checking the two styles here means that
    // SetBorderStyle cannot throw halfway through applying the values.
    if (cx < 0 || cy < 0 || cx > kMaxExtent || cy > kMaxExtent || (appearance != 0 && appearance != 1) ||
        (borderStyle != 0 && borderStyle != 1) || (backColor & 0x7F000000u) != 0) {
        throw CArchiveException(CArchiveException::genericException);
    }
    const double dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // Reverses the conversion of SaveProperties with the resolution of the present screen: 5080
    // gives 192 pixels at 96 dpi and 288 at 144 dpi.
    resize(static_cast<int>(cx * dpiX / kHimetricPerInch + 0.5), static_cast<int>(cy * dpiY / kHimetricPerInch + 0.5));
    mfSetBackColor(backColor);
    // Stored before SetBorderStyle, which reads it to choose between the sunken and the plain
    // frame.
    m_sAppearance = appearance;
    SetBorderStyle(borderStyle);
}

// Puts back the default colour and a flat look without a border. The size, the figures and the
// loaded page are left alone.
void CQRVKOXGVImageView::ResetState()
{
    mfSetBackColor(QRVK_SYSCOLOR_WINDOW);
    m_sAppearance = 0;
    SetBorderStyle(0);
}

// --- Painting --------------------------------------------------------------------------------------

void CQRVKOXGVImageView::OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid)
{
    // A paint never reports.
    try {
        // The palette is realized before the page is drawn, so that the page's colours are mapped
        // through it. An exception ends this paint and goes no further.
        mfRealizePalette(pDC);
        mfDrawPage(pDC, rcBounds, rcInvalid);
    } catch (...) {
    }
}

BOOL CQRVKOXGVImageView::mfHasOverlay()
{
    return m_bShowDrawItem &&
           ((m_pPrintDrawItems && m_pPrintDrawItems->mfGetEntry() > 0) ||
            (m_pDrawItems && m_pDrawItems->mfGetEntry() > 0));
}

// Draws what lies over the page. On paper that is the figures alone, from the print set if there
// is one. On screen it is the control's own figures, then the handles, the trim frame and the drag
// outline, in that order so that the later ones stay visible.
void CQRVKOXGVImageView::mfDrawOverlay(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid, BOOL bPrinting)
{
    if (m_bShowDrawItem) {
        if (bPrinting) {
            // The band's context already shows page coordinates.
            MCObCollection* figures = m_pPrintDrawItems ? m_pPrintDrawItems.get() : m_pDrawItems.get();
            QRVKIDDrawfigure::MfDraw(pDC, nullptr, figures, 1.0, CPoint());
        } else {
            QRVKIDDrawfigure::MfDraw(pDC, mfGetWindow(), m_pDrawItems.get(), mfGetZoom(), mfGetImageOrigin());
            mfDrawHandles(pDC);
        }
    }
    // Tested apart from m_bShowDrawItem: the trim frame marks a part of the page and shows even
    // while the figures are hidden.
    if (!bPrinting && m_pTrimFrame) {
        m_pTrimFrame->mfDraw(pDC, mfGetWindow(), mfGetZoom(), mfGetImageOrigin());
    }
    if (!bPrinting) {
        mfDrawDragFeedback(pDC);
    }
}

// Draws the grips of the selected figures at a fixed pixel size, whatever the zoom. R2_NOT inverts
// the pixels below, so a grip stands out on light and dark ground alike. The pen, brush and
// drawing mode found in the context are put back at the end for whatever is drawn next.
void CQRVKOXGVImageView::mfDrawHandles(CDC* pDC)
{
    const double zoom = mfGetZoom();
    const CPoint scroll = mfGetScrollPosition();
    const CPoint origin = mfGetImageOrigin();
    const int rop = pDC->SetROP2(R2_NOT);
    const CPen pen = pDC->SelectPen(CPen(PS_SOLID, 0, 0));
    const CBrush brush = pDC->SelectBrush(CBrush::Solid(0));
    const auto handle = [&](int32_t x, int32_t y) {
        // The right and bottom edges are exclusive, so the square is 7 by 7 pixels centred on the
        // point: x = 100 covers 97 to 103. The point arrives scaled by the zoom, and the origin
        // and scroll are added afterwards because they are in client pixels.
        CRect square(x - 3, y - 3, x + 4, y + 4);
        square.OffsetRect(origin.x - scroll.x, origin.y - scroll.y);
        pDC->Rectangle(square);
    };
    for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
        if (!figure->mfGetSelectcon()) {
            continue;
        }
        // Figures with a box get eight grips, at the corners and the middles of the sides; the
        // others get one at each end point.
        if (figure->mfRectCheck()) {
            const CRect r = figure->mfScaleMultiple(figure->mfGetRect(), zoom);
            const int32_t midX = (r.left + r.right) / 2;
            const int32_t midY = (r.top + r.bottom) / 2;
            for (const CPoint p : {CPoint(r.left, r.top), CPoint(midX, r.top), CPoint(r.right, r.top),
                                   CPoint(r.left, midY), CPoint(r.right, midY), CPoint(r.left, r.bottom),
                                   CPoint(midX, r.bottom), CPoint(r.right, r.bottom)}) {
                handle(p.x, p.y);
            }
        } else {
            const CPoint start = figure->mfScaleMultiple(figure->mfGetStartPoint(), zoom);
            const CPoint end = figure->mfScaleMultiple(figure->mfGetEndPoint(), zoom);
            // Two grips on the same spot would invert it twice and vanish, so a figure whose
            // scaled ends coincide gets none.
            if (start != end) {
                handle(start.x, start.y);
                handle(end.x, end.y);
            }
        }
    }
    pDC->SelectBrush(brush);
    pDC->SelectPen(pen);
    pDC->SetROP2(rop);
}

// Outlines the selected figures where a drop at m_ptFeedback would put them. The real figures are
// moved, drawn and put back one by one, so the collection is unchanged when the paint ends.
void CQRVKOXGVImageView::mfDrawDragFeedback(CDC* pDC)
{
    if (m_ptFeedback == CPoint(-1, -1)) {
        return;
    }
    const double zoom = mfGetZoom();
    const CPoint origin = mfGetImageOrigin();
    // The mouse path since the press, in page units: from x 100 to x 160 at zoom 2.0 the figures
    // shift by 30.
    const CSize offset(MfUnzoom(m_ptFeedback.x - m_ptPress.x, zoom), MfUnzoom(m_ptFeedback.y - m_ptPress.y, zoom));
    const int rop = pDC->SetROP2(R2_NOT);
    const CPen pen = pDC->SelectPen(CPen(PS_SOLID, 1, 0));
    const CBrush brush = pDC->SelectBrush(CBrush::Solid(0));
    for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
        if (figure->mfGetSelectcon()) {
            const MfFigurePlace place(*figure);
            MfMoveFigure(*figure, offset);
            // Drawn with the scroll position of the press, not the present one, so the outline
            // stays under the mouse when the view scrolls during the drag. mfPasteData works the
            // scroll difference into the final move.
            figure->mfDrawDragImage(pDC, m_ptScrollAtPress, zoom, origin);
            place.mfPutBack(*figure);
        }
    }
    pDC->SelectBrush(brush);
    pDC->SelectPen(pen);
    pDC->SetROP2(rop);
}

// --- Selection -------------------------------------------------------------------------------------

BOOL CQRVKOXGVImageView::mfUnselectAll()
{
    BOOL changed = false;
    for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
        if (figure->mfGetSelectcon()) {
            figure->mfSetSelectcon(0);
            changed = true;
        }
    }
    return changed;
}

// Hands out the control's own figures, not clones. The receiving collection must not delete them
// while m_pDrawItems still holds them.
void CQRVKOXGVImageView::mfGetSelectedFigures(MCObCollection* collection)
{
    for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
        if (figure->mfGetSelectcon()) {
            collection->mfAdd(figure);
        }
    }
}

BOOL CQRVKOXGVImageView::mfCanCopy()
{
    // The trim tool copies the framed part of the page, so it needs a frame and no selected
    // figure. The other tools copy figures, which must be shown and selected.
    if (m_nSelectTool == QRVKOXGV_TOOL_TRIM) {
        return m_pTrimFrame != nullptr;
    }
    return m_bShowDrawItem && MfCountSelected(m_pDrawItems.get()) > 0;
}

BOOL CQRVKOXGVImageView::mfCanDelete()
{
    // The trim frame marks a part of the page and is not a figure, so there is nothing for this
    // tool to delete.
    if (m_nSelectTool == QRVKOXGV_TOOL_TRIM) {
        return false;
    }
    return m_bShowDrawItem && MfCountSelected(m_pDrawItems.get()) > 0;
}

void CQRVKOXGVImageView::mfReplaceFigures(std::unique_ptr<MCObCollection> figures)
{
    // A tracker still holding one of the old figures gives it back first.
    if (m_pTracker) {
        m_pTracker->mfCancel();
        m_pTracker.reset();
        m_pTrackedFigure = nullptr;
    }
    // This destroys the old collection. Its figures go with it unless the caller switched
    // automatic deletion off beforehand, as mfReorderSelected does to carry them over.
    m_pDrawItems = std::move(figures);
}

void CQRVKOXGVImageView::mfDeleteUndoStack()
{
    // A null stack stands for an empty one; mfPushUndo creates it again on demand. m_bUndoDropped
    // is left as it is, so callers that declare the figures unchanged clear it themselves.
    m_pUndo.reset();
}
