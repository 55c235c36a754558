// An image figure: an image file shown inside the figure's rectangle at its own aspect ratio,
// either as a mask in the line colour (image marker, kind 1) or with white transparent (stamp,
// kind 2). The file is decoded on first use and kept until the name or the colour changes.
#pragma once

#include "figures/QRVKIDDrawRect.h"

#include <memory>

class CImageList;
class QRVKIMImage;

class QRVKIDDrawImage : public QRVKIDDrawRect
{
    DECLARE_SERIAL(QRVKIDDrawImage)
public:
    explicit QRVKIDDrawImage(int kind = 0);
    ~QRVKIDDrawImage() override;

    void Serialize(CArchive& ar) override;

    void mfDraw(CDC* dc, QWidget* window, double zoom, CPoint origin) override;
    // The frame and the image box filled with the fill colour.
    void mfDrawImage(CDC* dc, QWidget* window, double zoom, CPoint origin) override;
    void mfDrawDragImage(CDC* dc, CPoint from, double zoom, CPoint to) override;
    // The figure's whole rectangle.
    void mfGetRgn(QRegion* region, double zoom) override;
    // Drops the cached image and keeps the name (a null name is empty).
    void mfSetFileName(const char* fileName) override;
    CString mfGetFileName() override { return m_fileName; }
    // Places the figure at its image's natural size with its top-left at point − origin; unchanged
    // when the image cannot be had.
    void mfSetInitialRect(CPoint point, CPoint origin) override;

protected:
    // r shrunk to the image's aspect ratio, centred; r itself without an image.
    virtual CRect mfCalcImageRect(CRect r);
    // Decodes the file when nothing is cached for the current line colour; always 1.
    virtual int mfDecompressImageFigure();
    // Resizes the cached image; 0 without one. The image's user error passes to the caller.
    virtual int mfResizeImageFigure(short cx, short cy);

private:
    void drawOutline(CDC* dc, double zoom, CPoint shift);
    void dropImage();
    // The image at size as an image list: for a marker the line colour where the image is not
    // white, for a stamp the image with white transparent. The image is scaled nearest-neighbour
    // before the mask is taken, so no blended edge pixel turns opaque.
    const CImageList* imageList(CSize size);

    CString m_fileName;
    std::unique_ptr<QRVKIMImage> m_image;
    COLORREF m_decodedColor = 0;
    std::unique_ptr<CImageList> m_imageList;
};
