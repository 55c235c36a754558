// An image list as the controls use it: images of one size, each with its transparency already
// applied (a mask colour or a mask image becomes the alpha channel), drawn through a CDC.
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/MfcTypes.h"

#include <QImage>
#include <QList>

class CDC;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

class CImageList
{
public:
    CImageList() = default;

    // Starts an empty list of cx x cy images; flags, initial count and growth are kept for callers.
    bool Create(int cx, int cy, UINT flags, int initial, int grow);
    void DeleteImageList();

    // Adds the image (scaled to the list's size when it differs); pixels of maskColor become
    // transparent. Returns the new index, or -1 before Create.
    int Add(const QImage& image, COLORREF maskColor);
    // Adds the image with a mask: where the mask is white the image is transparent, elsewhere opaque.
    int Add(const QImage& image, const QImage& mask);

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    CSize GetImageSize() const { return m_size; }
    // The stored image with its alpha channel; a null image for a bad index.
    QImage GetImage(int index) const;
    // Draws image index with its top-left at p. Returns false for a bad index.
    bool Draw(CDC* dc, int index, CPoint p, UINT style) const;

private:
    QImage fitted(const QImage& image) const;

    CSize m_size;
    bool m_created = false;
    QList<QImage> m_images;
};
