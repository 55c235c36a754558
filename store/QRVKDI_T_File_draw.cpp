// How a file record paints itself: its icons from the desktop's file icons (kept in two
// process-wide image lists, one image per file type), and its thumbnail framed in a cell.
#include "store/QRVKDI_T_File.h"

#include "COMDLL/MfFile.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/ColorRef.h"
#include "store/QRVKDI_T_Blob.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Icons come with their transparency; no pixel of theirs has this colour.
constexpr COLORREF kIconMaskColor = RGB(0xFF, 0x00, 0xFF);

// A plain sheet with a folded corner, for a file type the desktop gives no icon for.
QImage fallbackIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The sheet is five points worked out from the side: for 32 the fold is 8, the paper runs from
    // x 4 to 27, and the slanted corner from (20, 0) to (27, 8).
    const int fold = side / 4;
    const QPoint sheet[] = {{side / 8, 0}, {side - side / 8 - fold, 0}, {side - side / 8 - 1, fold},
                            {side - side / 8 - 1, side - 1}, {side / 8, side - 1}};
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawPolygon(sheet, 5);
    return image;
}

// One list per icon size, filled on demand, one image per file type.
class IconList
{
public:
    explicit IconList(int side) : m_side(side) { m_list.Create(side, side, ILC_COLOR24 | ILC_MASK, 16, 16); }

    // The index of the file's icon.
    int IndexOf(const QString& path)
    {
        // Held over the look-up and the adding, so that two threads asking for a new type at once
        // cannot both add an image for it.
        const std::lock_guard lock(m_mutex);
        // The type's name is the key, so the first file of a type sets the icon for all later
        // ones.
        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        const auto found = m_indexes.find(type);
        if (found != m_indexes.end()) {
            return found->second;
        }
        const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
        QImage image = fallbackIcon(m_side);
        if (!icon.isNull()) {
            // Drawn on transparency, so that smoothed edges keep their own alpha.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            icon.paint(&painter, QRect(0, 0, m_side, m_side));
        }
        // Images are only ever added to the list, so an index handed out stays good for the
        // records that keep it.
        const int index = m_list.Add(image, kIconMaskColor);
        m_indexes.emplace(type, index);
        return index;
    }
    const CImageList* List() const { return &m_list; }
    CSize Size() const { return CSize(m_side, m_side); }

private:
    int m_side;
    std::mutex m_mutex;
    CImageList m_list;
    std::map<QString, int> m_indexes;
};

// Built at the first call and kept until the process ends, which lets records hold plain pointers
// to the list inside.
IconList& largeIcons()
{
    static IconList list(32);
    return list;
}

IconList& smallIcons()
{
    static IconList list(16);
    return list;
}

} // namespace

// A set list pointer marks its size as loaded. For a file that is not on the disk both stay as
// they were, so the next paint looks again.
void QRVKDI_T_File::mfLoadIconInfo()
{
    if (m_hLargeImageList && m_hSmallImageList) {
        return;
    }
    const CString path = mfGetFullPath();
    if (!MfIsExistFile(path)) {
        return;
    }
    const QString file = QString::fromUtf8(path.GetString());
    if (!m_hLargeImageList) {
        m_nLargeIconIndex = largeIcons().IndexOf(file);
        m_hLargeImageList = largeIcons().List();
        m_sizeLargeIcon = largeIcons().Size();
    }
    if (!m_hSmallImageList) {
        m_nSmallIconIndex = smallIcons().IndexOf(file);
        m_hSmallImageList = smallIcons().List();
        m_sizeSmallIcon = smallIcons().Size();
    }
}

// Decodes the thumbnail once and keeps it. On a missing, empty or undecodable one the member stays
// empty, and mfDrawThumbnail falls back to the icon.
void QRVKDI_T_File::mfLoadImageInfo()
{
    if (m_pThumbnailImage) {
        return;
    }
    QRVKDI_T_Blob* const blob = mfGetThumbnail();
    if (!blob || blob->m_memBlob.mfGetLength() == 0) {
        return;
    }
    auto image = std::make_unique<QRVKIMImage>();
    if (image->mfDecompressNoFullColor(&blob->m_memBlob, 0).mfGetSts() != 0 || !image->mfIsLoaded()) {
        return;
    }
    m_pThumbnailImage = std::move(image);
    // Painting needs the decoded image only.
    blob->m_memBlob.mfFree();
}

// Centres the icon in rect: a 32 wide icon in a cell from 10 to 110 starts at 10 + 68 / 2 = 44. In
// a cell smaller than the icon the offset is negative and the icon sticks out on both sides. A
// negative index or no list draws nothing.
void QRVKDI_T_File::mfInternalDrawIcon(int index, const CImageList* list, CDC* dc, CRect rect, CSize size)
{
    if (index < 0 || !list || !dc) {
        return;
    }
    const int x = rect.left + (rect.right - size.cx - rect.left) / 2;
    const int y = rect.top + (rect.bottom - size.cy - rect.top) / 2;
    if (!dc->IsPrinting()) {
        list->Draw(dc, index, CPoint(x, y), ILD_NORMAL);
        return;
    }
    // A printer gets the icon on white, as an image.
    QImage onWhite(size.cx, size.cy, QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        // The block ends the painter before the image is handed to the device context.
        QPainter painter(&onWhite);
        painter.drawImage(QRect(0, 0, size.cx, size.cy), list->GetImage(index));
    }
    dc->DrawImage(CRect(x, y, x + size.cx, y + size.cy), onWhite);
}

void QRVKDI_T_File::mfDrawIcon(CDC* dc, CRect rect)
{
    mfLoadIconInfo();
    mfInternalDrawIcon(m_nSmallIconIndex, m_hSmallImageList, dc, rect, m_sizeSmallIcon);
    mfReleaseDirSpace();
}

void QRVKDI_T_File::mfDrawThumbnail(CDC* dc, CRect rect)
{
    if (!dc) {
        return;
    }
    CRect work = rect;
    work.DeflateRect(1, 1);
    mfLoadImageInfo();
    // The icon is centred in the whole cell and gets no frame.
    if (!m_pThumbnailImage || !MfGetThumbnailDrawMode()) {
        mfLoadIconInfo();
        mfInternalDrawIcon(m_nLargeIconIndex, m_hLargeImageList, dc, rect, m_sizeLargeIcon);
        mfReleaseDirSpace();
        return;
    }
    CSize size;
    int bits = 0;
    m_pThumbnailImage->mfGetInfo(&size, &bits, dc, 0);
    QRVKIMImage* drawn = m_pThumbnailImage.get();
    // Declared out here because drawn may point into it until the painting ends.
    std::unique_ptr<QRVKIMImage> resized;
    // Pixels that are not square would come out squashed. The resizing is done on a separate image
    // for this paint, so the cached thumbnail keeps its own pixels.
    if (drawn->m_Bitmap.XResolution != drawn->m_Bitmap.YResolution) {
        resized = std::make_unique<QRVKIMImage>();
        resized->mfDecompress(*drawn, 0);
        resized->mfResize(size, 0);
        drawn = resized.get();
    }
    // Takes back the deflating above, so the fit is against the full cell.
    work.InflateRect(1, 1);
    CSize fitted;
    // The image is fitted to a square of the cell's shorter side; the frame then shrinks around it
    // and is centred. In a cell 100 wide, a fitted width of 60 gives 20 to 80.
    drawn->mfCalcImageRect(std::min(work.Width(), work.Height()), &fitted);
    if (fitted.cx < work.Width()) {
        work.left += (work.Width() - fitted.cx) / 2;
        work.right = work.left + fitted.cx;
    }
    if (fitted.cy < work.Height()) {
        work.top += (work.Height() - fitted.cy) / 2;
        work.bottom = work.top + fitted.cy;
    }
    mfIsImageDataFile();

    // The pen and brush selected before are kept and put back after the last frame, as the
    // caller's context outlives this call.
    const CPen pen = dc->SelectPen(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    const CBrush brush = dc->SelectBrush(CBrush::Solid(RGB(0xFF, 0xFF, 0xFF)));
    if (m_nImagePages > 1) {
        // Two frames behind the front one: the pages of the document.
        work.right -= 4;
        work.bottom -= 4;
        work.OffsetRect(4, 4);
        // Drawn from back to front: a frame from 0 to 100 becomes 4 to 100, then 2 to 98, and
        // leaves work at 0 to 96 for the front one, whose white fill covers the others.
        for (int n = 0; n < 2; ++n) {
            dc->Rectangle(work);
            work.OffsetRect(-2, -2);
        }
    }
    dc->Rectangle(work);
    dc->SelectPen(pen);
    dc->SelectBrush(brush);

    // One pixel in on each side, so the image does not paint over the front frame's line.
    work.DeflateRect(1, 1);
    if (dc->IsPrinting()) {
        drawn->mfDrawPrint(dc, work, 0);
    } else {
        drawn->mfDraw(dc, work, 0);
    }
    mfReleaseDirSpace();
}
