// The thumbnail view's cells: their geometry, their painting (the host paints the picture and the
// icon), and the page strip whose arrows step the shown page, repeating while held.
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"

#include "COMDLL/MfCatchLadder.h"
#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/base/QRVKOXControlModule.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ColorRef.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <map>

namespace {

// The strip's height and the room it takes below the top margin.
constexpr int kStripHeight = 16;
// Two more than the strip's height. With FrameSize 16 the strip covers rows 16 to 31 of the cell,
// and a picture frame starts at row 34.
constexpr int kStripRoom = 18;
constexpr int kIconSize = 16;
constexpr int kStripMaxWidth = 128;

// Icons of the page arrows.
enum : int
{
    // The numbers serve as names of the icon images in the resources, and drawArrowIcon takes the
    // direction from their parity: even is previous, odd is next. A new id has to keep to that.
    kPrevNormal = 206,
    kNextNormal = 207,
    kPrevPressed = 208,
    kNextPressed = 209,
    kPrevDisabled = 210,
    kNextDisabled = 211,
};

// Draws a one-pixel outline from four filled strips that lie wholly inside r. Right and bottom are
// exclusive, so for (0, 0, 10, 10) the lower line is row 9 and the right one is column 9.
void outlineRect(CDC* pDC, const CRect& r, COLORREF color)
{
    pDC->FillSolidRect(CRect(r.left, r.top, r.right, r.top + 1), color);
    pDC->FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), color);
    pDC->FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom), color);
    pDC->FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), color);
}

CRect inflated(CRect r, int by)
{
    r.InflateRect(by, by);
    return r;
}

// The arrows as this library draws them: a triangle on a button, raised, pressed in, or greyed.
QImage drawArrowIcon(int id)
{
    const bool previous = id % 2 == 0;
    const bool pressed = id == kPrevPressed || id == kNextPressed;
    const bool disabled = id == kPrevDisabled || id == kNextDisabled;
    const QPalette palette = QApplication::palette();
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Button));
    QPainter painter(&image);
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    // Light above and to the left with dark below and to the right looks raised; swapping the two
    // makes the same button look pressed in.
    painter.setPen(pressed ? dark : light);
    painter.drawLine(0, 0, kIconSize - 1, 0);
    painter.drawLine(0, 0, 0, kIconSize - 1);
    painter.setPen(pressed ? light : dark);
    painter.drawLine(kIconSize - 1, 1, kIconSize - 1, kIconSize - 1);
    painter.drawLine(1, kIconSize - 1, kIconSize - 1, kIconSize - 1);
    const int shift = pressed ? 1 : 0;
    QPolygon triangle;
    if (previous) {
        triangle << QPoint(10, 4) << QPoint(10, 11) << QPoint(6, 7) << QPoint(6, 8);
    } else {
        triangle << QPoint(6, 4) << QPoint(6, 11) << QPoint(10, 7) << QPoint(10, 8);
    }
    triangle.translate(shift, shift);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The greyed look is a light triangle one pixel down and to the right, with the dark one
    // painted over it afterwards. In the other order the light copy would cover part of the dark
    // one.
    if (disabled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(light);
        painter.drawPolygon(triangle.translated(1, 1));
        painter.setBrush(dark);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.color(QPalette::ButtonText));
    }
    painter.drawPolygon(triangle);
    return image;
}

} // namespace

// ---- geometry ----------------------------------------------------------------------------------

CRect CQRVKOXIVImageView::mfGetPictureBox(const CRect& cell) const
{
    CRect box(cell.left + m_frameSize, cell.top + m_frameSize, cell.left + m_frameSize + m_thumbnailSize,
              cell.top + m_frameSize + m_thumbnailSize);
    // The frame is painted one pixel outside this box, so the box moves by one to keep the frame
    // within the margin. mfRecalcLayout adds the matching two pixels to the cell.
    if (m_thumbnailFrameType != 0) {
        box.OffsetRect(1, 1);
    }
    if (showsStrip()) {
        box.OffsetRect(0, kStripRoom);
    }
    return box;
}

CRect CQRVKOXIVImageView::mfGetNameBoxOf(const CRect& cell) const
{
    // With the default sizes, a cell at (0, 0) and a text height of 12, top is 16 + 4 + 120 = 140.
    // The offsets below add 2, 1 and 18, so the name covers rows 161 to 172. These offsets and the
    // sums in mfRecalcLayout must change together, or names run out of their cells.
    const int top = cell.top + m_frameSize + m_nameMgn + m_thumbnailSize;
    CRect box(cell.left + m_frameSize, top, cell.left + m_frameSize + m_thumbnailSize,
              top + mfGetTextHeight());
    if (m_thumbnailFrameType != 0) {
        box.OffsetRect(0, 2);
    }
    if (m_nameFrameType != 0) {
        box.OffsetRect(1, 1);
    }
    if (showsStrip()) {
        box.OffsetRect(0, kStripRoom);
    }
    return box;
}

CRect CQRVKOXIVImageView::mfGetIconBox(const CRect& cell) const
{
    return CRect(cell.right - m_frameSize - kIconSize, cell.top + m_frameSize, cell.right - m_frameSize,
                 cell.top + m_frameSize + kIconSize);
}

CRect CQRVKOXIVImageView::mfGetPageStrip(const CRect& cell) const
{
    // Traced for the default sizes and a cell 154 wide at left 0: the width is 120 - 16 = 104, the
    // shift is (154 - 32 - 104) / 2 = 9, and after the two-pixel trims the strip runs from 11 to
    // 111. The arrows are then 11 to 27 and 95 to 111, the number box lies between them, and the
    // icon box starts at 122.
    int width = m_thumbnailSize - (m_showIcon != VARIANT_FALSE ? kIconSize : 0);
    width = std::min(width, kStripMaxWidth);
    CRect strip(cell.left, cell.top + m_frameSize, cell.left + width, cell.top + m_frameSize + kStripHeight);
    strip.OffsetRect((cell.right - cell.left - 2 * m_frameSize - width) / 2, 0);
    strip.left += 2;
    strip.right -= 2;
    return strip;
}

CRect CQRVKOXIVImageView::mfGetPrevArrow(const CRect& cell) const
{
    const CRect strip = mfGetPageStrip(cell);
    return CRect(strip.left, strip.top, strip.left + kIconSize, strip.top + kIconSize);
}

CRect CQRVKOXIVImageView::mfGetNextArrow(const CRect& cell) const
{
    const CRect strip = mfGetPageStrip(cell);
    return CRect(strip.right - kIconSize, strip.top, strip.right, strip.top + kIconSize);
}

CRect CQRVKOXIVImageView::mfGetPageNumberBox(const CRect& cell) const
{
    CRect strip = mfGetPageStrip(cell);
    strip.left += kIconSize;
    strip.right -= kIconSize;
    return strip;
}

// Derives the cell size from the properties and the text height, then updates the scroll bars,
// which therefore see the new size. With the defaults and a text height of 12 a cell is 120 + 32 +
// 2 = 154 wide and 154 + 18 + 18 = 190 high.
void CQRVKOXIVImageView::mfRecalcLayout()
{
    const int frame = m_thumbnailFrameType != 0 ? 2 : 0;
    const int name =
        m_viewName != VARIANT_FALSE ? m_nameMgn + mfGetTextHeight() + (m_nameFrameType != 0 ? 2 : 0) : 0;
    const int strip = showsStrip() ? kStripRoom : 0;
    int picture = m_thumbnailSize;
    if (m_ajustWindowSize != VARIANT_FALSE) {
        // One cell fills the smaller side of the client area.
        const CSize client = mfGetClientSize();
        const int side = std::min(client.cx, client.cy);
        const int width = 2 * m_frameSize + frame;
        const int height = width + name + strip;
        // The larger of the two surrounds is taken off so that the cell fits in both directions,
        // and 10 is the least picture size. For a 400 by 300 client with the surrounds 34 and 70,
        // the picture is 300 - 70 = 230 and the cell 264 by 300.
        picture = std::max(side - std::max(width, height), 10);
        // The fitted size replaces the ThumbnailSize property itself, because the geometry methods
        // above read that field. The size set earlier by the host is not kept.
        m_thumbnailSize = static_cast<int16_t>(picture);
    }
    mfSetCellSize(picture + 2 * m_frameSize + frame, picture + 2 * m_frameSize + frame + name + strip);
    mfSetLayoutReady();
    mfUpdateScrollBars();
}

// ---- painting ----------------------------------------------------------------------------------

void CQRVKOXIVImageView::drawIcon(CDC* pDC, int id, const CRect& box)
{
    static std::map<int, QImage> drawn;
    QImage image;
    // A resource library's own arrows stand in for this library's.
    if (MfQRVKOXIVModule().mfHasResourceFile()) {
        image.load(QStringLiteral(":/QROXIVLC/icons/%1.png").arg(id));
    }
    // This is reached without a resource library and also when its image fails to load, so an
    // arrow is drawn in either case. The drawn images are made once for each id and kept in the
    // static map.
    if (image.isNull()) {
        QImage& own = drawn[id];
        if (own.isNull()) {
            own = drawArrowIcon(id);
        }
        image = own;
    }
    pDC->DrawImage(box, image);
}

void CQRVKOXIVImageView::drawPageStrip(CDC* pDC, const CRect& cell, const VIEWITEM& item)
{
    // The pressed look belongs to one item only, so the item painted is compared with the one
    // being held.
    const bool pressedHere = m_nPressedArrow != 0 && item.SameIdentity(m_arrowItem);
    // Disabled is tested before pressed: an arrow that reaches its last possible page while held
    // turns grey at once. On page 1 of 5 the previous arrow is grey and the next one normal; on
    // page 5 it is the reverse.
    const int prev = item.showImage < 2                    ? kPrevDisabled
                     : pressedHere && m_nPressedArrow == 1 ? kPrevPressed
                                                           : kPrevNormal;
    const int next = item.showImage >= item.imageCount     ? kNextDisabled
                     : pressedHere && m_nPressedArrow == 2 ? kNextPressed
                                                           : kNextNormal;
    drawIcon(pDC, prev, mfGetPrevArrow(cell));
    drawIcon(pDC, next, mfGetNextArrow(cell));
    const CRect box = mfGetPageNumberBox(cell);
    pDC->FillSolidRect(box, MfTranslateColor(m_imageCountTextBackColor));
    QPainter* painter = pDC->GetPainter();
    painter->setFont(font());
    painter->setPen(MfColorRefToQColor(MfTranslateColor(m_imageCountTextForeColor)));
    painter->drawText(box.ToQRect(), Qt::AlignCenter | Qt::TextSingleLine,
                      QStringLiteral("%1/%2").arg(item.showImage).arg(item.imageCount));
    mfDraw3dFrame(pDC, box, m_imageCountTextFrameType);
}

void CQRVKOXIVImageView::drawName(CDC* pDC, const CRect& cell, const VIEWITEM& item, bool selected,
                                  bool focused)
{
    const bool printing = pDC->IsPrinting();
    const CRect box = mfGetNameBoxOf(cell);
    COLORREF text = MfTranslateColor(mfGetForeColor());
    // The selection colours need the focus, and mfDrawItem passes focused as false when printing,
    // so a selected item prints its name in the ordinary text colour.
    if (selected && focused) {
        pDC->FillSolidRect(box, MfTranslateColor(m_selectedFrameColor));
        text = MfTranslateColor(m_selectedNameColor);
    } else if (selected && !printing) {
        pDC->FillSolidRect(box, MfTranslateColor(mfGetBackColor()));
    } else {
        mfFillBackground(pDC, box);
    }
    CString name;
    try {
        name = mfGetItemName(item);
    } catch (const CComError&) {
        // A name the host gave in no convertible form is not painted; a paint shows no message.
    }
    // The name under edit is left out, but only after its background has been filled, so no old
    // text stays behind the editor.
    if (item.SameIdentity(mfGetEditItem())) {
        return;
    }
    QPainter* painter = pDC->GetPainter();
    QFont face = font();
    if (printing) {
        // The printer gets the face alone, at a size of its own on the page's scale.
        face = QFont(font().family());
        // The size follows the text height that the name box was built from: a height of 12 gives
        // 10 pixels, and 6 is the lower limit.
        face.setPixelSize(std::max(mfGetTextHeight() - 2, 6));
    }
    painter->setFont(face);
    painter->setPen(MfColorRefToQColor(text));
    const QString shown =
        QFontMetrics(face).elidedText(name.ToQString(), Qt::ElideRight, std::max(box.Width(), 0));
    painter->drawText(box.ToQRect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// Paints one cell from back to front: background, selection or outline, page strip, the host's
// picture, name, the host's icon, and the frames last so that nothing drawn earlier covers them.
// Printing drops the focus, the selection and the strip, and uses the host's print events.
void CQRVKOXIVImageView::mfDrawItem(CDC* pDC, const CRect& cell, VIEWITEM& item)
{
    const bool printing = pDC->IsPrinting();
    const bool focused = !printing && hasFocus();
    const bool selected = item.nSelect != 0;
    const int inset = mfGetHitInset();
    const COLORREF back = MfTranslateColor(mfGetBackColor());
    const COLORREF selectedFrame = MfTranslateColor(m_selectedFrameColor);

    mfFillBackground(pDC, cell);
    CRect inner = cell;
    // The inset is two less than FrameSize, or 0 when that is below 3. With 16 the inner rectangle
    // lies 14 pixels inside the cell, which leaves a two-pixel rim around the margin's inner edge.
    inner.DeflateRect(inset, inset);
    if (selected && focused) {
        // A selection colour equal to the background would not show, so black takes its place.
        pDC->FillSolidRect(inner, selectedFrame == back ? 0x000000 : selectedFrame);
    } else if (printing) {
        outlineRect(pDC, inner, 0x000000);
    } else if (back == 0xFFFFFF) {
        // White outlines cannot be seen on a white background, so grey is used there; other
        // backgrounds get white.
        outlineRect(pDC, inner, 0xC0C0C0);
    } else if (inset != 0) {
        outlineRect(pDC, inner, 0xFFFFFF);
    }

    if (!printing && m_showImageSel != VARIANT_FALSE &&
        (m_everyShowImageCount != VARIANT_FALSE || item.imageCount >= 2)) {
        drawPageStrip(pDC, cell, item);
    }

    const CRect picture = mfGetPictureBox(cell);
    if (m_sink) {
        // The host may change pens, fonts or clipping in the context it is given. Saving before
        // the event and restoring after it keeps those changes out of the name and frames painted
        // next.
        pDC->SaveDC();
        if (printing) {
            m_sink->DrawItemPrint(pDC, picture.left, picture.top, picture.right, picture.bottom, item.id1,
                                  item.id2, item.showImage);
        } else {
            m_sink->DrawItem(pDC, picture.left, picture.top, picture.right, picture.bottom, item.id1,
                             item.id2, item.showImage);
        }
        pDC->RestoreDC(-1);
    }

    if (m_viewName != VARIANT_FALSE) {
        drawName(pDC, cell, item, selected, focused);
    }

    if (m_showIcon != VARIANT_FALSE && m_sink) {
        const CRect icon = mfGetIconBox(cell);
        pDC->SaveDC();
        if (printing) {
            m_sink->DrawItemIconPrint(pDC, icon.left, icon.top, icon.right, icon.bottom, item.id1, item.id2,
                                      item.showImage);
        } else {
            m_sink->DrawItemIcon(pDC, icon.left, icon.top, icon.right, icon.bottom, item.id1, item.id2,
                                 item.showImage);
        }
        pDC->RestoreDC(-1);
    }

    // The frames go around the boxes and not over them, which is why each box is inflated by one
    // pixel first.
    mfDraw3dFrame(pDC, inflated(picture, 1), m_thumbnailFrameType);
    if (m_viewName != VARIANT_FALSE) {
        mfDraw3dFrame(pDC, inflated(mfGetNameBoxOf(cell), 1), m_nameFrameType);
    }
    mfDraw3dFrame(pDC, cell, m_frameType);
    // A selected item in a control without the focus gets only an outline in the selection colour.
    // It comes late because it replaces the plain outline drawn on the same pixels above.
    if (selected && !focused && !printing) {
        outlineRect(pDC, inner, selectedFrame);
    }
}

// ---- the page strip ----------------------------------------------------------------------------

int CQRVKOXIVImageView::mfGetStripCode(CPoint point, int* index) const
{
    int hit = 0;
    if (m_showImageSel == VARIANT_FALSE || !mfHitTest(point.x, point.y, &hit, true)) {
        return 0;
    }
    const VIEWITEM& item = m_items[static_cast<size_t>(hit)];
    CRect cell = item.rcItem;
    // Item rectangles are kept in scrolled content coordinates while the mouse point is in client
    // coordinates, so the scroll position is taken off before the two are compared.
    cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
    if (!mfGetPageStrip(cell).PtInRect(point)) {
        return 0;
    }
    if (index) {
        *index = hit;
    }
    // An arrow counts only while it has a page to go to. On page 1 of 5 a press on the previous
    // arrow gives 3, as a press on the number does, and the caller then does nothing with it.
    const bool arrows = m_everyShowImageCount != VARIANT_FALSE || item.imageCount > 1;
    if (arrows && mfGetPrevArrow(cell).PtInRect(point) && item.showImage > 1) {
        return 1;
    }
    if (arrows && mfGetNextArrow(cell).PtInRect(point) && item.showImage < item.imageCount) {
        return 2;
    }
    return 3;
}

// Divides left presses between the strip and the base class. Code 3 is swallowed, so a press on
// the number or on a greyed arrow neither steps the page nor reaches the base class's handling.
void CQRVKOXIVImageView::mfOnLeftButtonDown(uint32_t flags, CPoint point)
{
    int index = 0;
    const int code = mfGetStripCode(point, &index);
    if (code == 0) {
        CQRVKOXShareViewCtlBase::mfOnLeftButtonDown(flags, point);
    } else if (code != 3) {
        pressArrow(index, code);
    }
}

// The second press of two quick ones arrives as a double click, so it has to press the arrow as
// well; otherwise fast clicking would lose every other step.
void CQRVKOXIVImageView::mfOnLeftDoubleClick(uint32_t flags, CPoint point)
{
    int index = 0;
    const int code = mfGetStripCode(point, &index);
    if (code == 0) {
        CQRVKOXShareViewCtlBase::mfOnLeftDoubleClick(flags, point);
    } else if (code != 3) {
        pressArrow(index, code);
    }
}

void CQRVKOXIVImageView::pressArrow(int index, int arrow)
{
    // A copy is held, not an index or a reference, because the host may add or delete items while
    // the button is down. Later steps find the item again by its ids.
    m_arrowItem = m_items[static_cast<size_t>(index)];
    m_nPressedArrow = arrow;
    mfRedrawItem(m_arrowItem.id1, m_arrowItem.id2);
    mfUpdateWindow();
    // Pressing alone changes no page: the first step comes from the timer after m_repeatStart, or
    // from the release if that is earlier. With an interval of 200 the decrement is 20, so the
    // gaps after the first step are 180, 160, 140 and so on down to 0. An interval below 10 gives
    // a decrement of 0 and a steady pace.
    m_arrowInterval = m_repeatInterval;
    m_arrowDecrement = m_repeatInterval / 10;
    scheduleArrowStep(m_repeatStart);
}

void CQRVKOXIVImageView::scheduleArrowStep(int delay)
{
    // Every step starts a new timer in place of the previous one, since the delay differs from
    // step to step.
    m_arrowTimer = mfGetClock().mfStartTimer(std::max(delay, 0), [this] {
        MfCatchLadder([this] {
            // A step that cannot be made ends the repeat, as a released button would not.
            if (!stepArrow()) {
                releaseArrow();
                return;
            }
            mfUpdateWindow();
            m_arrowInterval = std::max(m_arrowInterval - m_arrowDecrement, 0);
            scheduleArrowStep(m_arrowInterval);
        });
    });
}

// Moves the held item one page in the arrow's direction. It returns false, changing nothing, when
// the item is gone or already at its first or last page; the timer takes that as the end of the
// repeat.
bool CQRVKOXIVImageView::stepArrow()
{
    int index = 0;
    if (!mfFindItem(m_arrowItem.id1, m_arrowItem.id2, &index)) {
        return false;
    }
    VIEWITEM& item = m_items[static_cast<size_t>(index)];
    if (m_nPressedArrow == 1 && item.showImage > 1) {
        --item.showImage;
    } else if (m_nPressedArrow == 2 && item.showImage < item.imageCount) {
        ++item.showImage;
    } else {
        return false;
    }
    // The held copy follows the item, so that its page number does not fall behind the list.
    m_arrowItem.showImage = item.showImage;
    mfInvalidateItem(item);
    return true;
}

// Ends the hold. The pressed state is cleared before the redraw so that the arrow is painted up
// again, and the held item is emptied only afterwards because the redraw needs its ids.
void CQRVKOXIVImageView::releaseArrow()
{
    m_arrowTimer.reset();
    m_nPressedArrow = 0;
    mfRedrawItem(m_arrowItem.id1, m_arrowItem.id2);
    m_arrowItem = VIEWITEM();
}

void CQRVKOXIVImageView::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a held arrow the release is the base class's business. That includes the release
    // after a repeat that ran out of pages, because the timer has already cleared the pressed
    // state.
    if (m_nPressedArrow == 0) {
        CQRVKOXShareViewCtlBase::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        MfCatchLadder([this] {
            // A short click gets its single step here. After a long hold this adds one more step
            // to those of the timer, and the result is ignored because the hold ends either way.
            stepArrow();
            releaseArrow();
            mfUpdateWindow();
        });
    }
}

void CQRVKOXIVImageView::mouseMoveEvent(QMouseEvent* event)
{
    // While an arrow is held, mouse moves are kept from the base class, so a drag across the strip
    // is not handled there.
    if (m_nPressedArrow == 0) {
        CQRVKOXShareViewCtlBase::mouseMoveEvent(event);
        return;
    }
    MfCatchLadder([&] {
        // Leaving the arrow ends the repeat without a step.
        int index = 0;
        CRect cell;
        if (mfFindItem(m_arrowItem.id1, m_arrowItem.id2, &index)) {
            cell = m_items[static_cast<size_t>(index)].rcItem;
            cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
        }
        // The rectangle is worked out afresh for each move, so it follows the cell if the view has
        // scrolled since the press.
        const CRect arrow = m_nPressedArrow == 1 ? mfGetPrevArrow(cell) : mfGetNextArrow(cell);
        const QPoint p = event->position().toPoint();
        if (!arrow.PtInRect(CPoint(p.x(), p.y()))) {
            releaseArrow();
            mfUpdateWindow();
        }
    });
}
