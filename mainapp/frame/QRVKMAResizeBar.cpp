/*
 * Keeps a width and a height for each of three placements of a dock bar and carries them between
 * the profile and the frame's layout. Loading only fills m_sizes; MfApplyAllSizes must run
 * afterwards for the loaded values to reach the screen. In the other direction, resize events and
 * saves pass through mfKeepSize, which copies the present geometry into the pair of the current
 * placement. mm_bApplying, shared by all bars, shuts that path while sizes are applied.
 */
#include "mainapp/frame/QRVKMAResizeBar.h"

#include "mainapp/services/QRVKMASettings.h"

#include <QMainWindow>
#include <QResizeEvent>

#include <algorithm>
#include <map>
#include <vector>

bool QRVKMAResizeBar::mm_bApplying = false;

namespace {

std::vector<QRVKMAResizeBar*>& allBars()
{
    // Being local to the function, the list is built at the first call, whatever order static
    // objects start in.
    static std::vector<QRVKMAResizeBar*> bars;
    return bars;
}

} // namespace

QRVKMAResizeBar::QRVKMAResizeBar()
{
    setMinimumSize(kMinWidth, kMinHeight);
}

QRVKMAResizeBar::~QRVKMAResizeBar()
{
    // Erases every entry equal to this, so the walks over all bars never meet a dead pointer; for
    // a bar that mfCreate never listed it does nothing.
    std::erase(allBars(), this);
}

bool QRVKMAResizeBar::mfCreate(const CString& title, QMainWindow* frame, int width, int height, bool caption,
                               int id)
{
    if (!frame) {
        return false;
    }
    m_pFrame = frame;
    m_nId = id;
    m_bCaption = caption;
    setParent(frame);
    setObjectName(QString::number(id));
    setWindowTitle(title.ToQString());
    for (int i = 0; i < SizeCount; ++i) {
        // Even indexes are widths and odd ones heights, an order mfSetSize relies on too: width 20
        // and height 50 give 33, 50, 33, 50, 33, 50.
        m_sizes[i] = i % 2 == 0 ? std::max(width, kMinWidth) : std::max(height, kMinHeight);
    }
    if (caption) {
        setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    } else {
        setFeatures(NoDockWidgetFeatures);
        // Clearing the features leaves the title drawn; an empty widget in its place hides it.
        setTitleBarWidget(new QWidget(this));
    }
    allBars().push_back(this);
    return true;
}

CString QRVKMAResizeBar::mfGetSectionName(const CString& section) const
{
    return CString::Formatted("%s-QRVKBAR-%d", section, m_nId);
}

void QRVKMAResizeBar::mfSetSize(Size which, int value)
{
    m_sizes[which] = std::max(value, which % 2 == 0 ? kMinWidth : kMinHeight);
}

void QRVKMAResizeBar::mfLoadState(const CString& section)
{
    const CString name = mfGetSectionName(section);
    for (int i = 0; i < SizeCount; ++i) {
        mfSetSize(Size(i), MfGetProfileInt(name, kSizeKeys[i], m_sizes[i]));
    }
}

void QRVKMAResizeBar::mfSaveState(const CString& section)
{
    // Takes in the present size first; for a hidden bar this does nothing, and the sizes last kept
    // are written.
    mfKeepSize();
    const CString name = mfGetSectionName(section);
    for (int i = 0; i < SizeCount; ++i) {
        MfWriteProfileInt(name, kSizeKeys[i], m_sizes[i]);
    }
}

void QRVKMAResizeBar::MfLoadAllStates(const CString& section)
{
    for (QRVKMAResizeBar* bar : allBars()) {
        bar->mfLoadState(section);
    }
}

void QRVKMAResizeBar::MfSaveAllStates(const CString& section)
{
    for (QRVKMAResizeBar* bar : allBars()) {
        bar->mfSaveState(section);
    }
}

bool QRVKMAResizeBar::mfIsHorzDocked() const
{
    if (isFloating() || !m_pFrame) {
        return false;
    }
    const Qt::DockWidgetArea area = m_pFrame->dockWidgetArea(const_cast<QRVKMAResizeBar*>(this));
    return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

bool QRVKMAResizeBar::mfIsVertDocked() const
{
    if (isFloating() || !m_pFrame) {
        return false;
    }
    const Qt::DockWidgetArea area = m_pFrame->dockWidgetArea(const_cast<QRVKMAResizeBar*>(this));
    return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
}

void QRVKMAResizeBar::mfKeepSize()
{
    // Only sizes seen on screen count: a hidden bar or frame could otherwise overwrite a kept pair
    // with geometry nobody chose.
    if (mm_bApplying || !isVisible() || !m_pFrame || !m_pFrame->isVisible()) {
        return;
    }
    if (isFloating()) {
        mfSetSize(FloatCX, width());
        mfSetSize(FloatCY, height());
    } else if (mfIsVertDocked()) {
        mfSetSize(VertCX, width());
        mfSetSize(VertCY, height());
    } else if (mfIsHorzDocked()) {
        mfSetSize(HorzCX, width());
        mfSetSize(HorzCY, height());
    }
}

void QRVKMAResizeBar::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    mfKeepSize();
}

void QRVKMAResizeBar::MfApplyAllSizes(QMainWindow* frame)
{
    // Bars of one side are sized together: the side takes the widest (or tallest) of them, and each
    // gets its own length along the side.
    std::map<Qt::DockWidgetArea, std::vector<QRVKMAResizeBar*>> sides;
    mm_bApplying = true;
    for (QRVKMAResizeBar* bar : allBars()) {
        if (bar->m_pFrame != frame || bar->isHidden()) {
            continue;
        }
        if (bar->isFloating()) {
            bar->resize(bar->m_sizes[FloatCX], bar->m_sizes[FloatCY]);
        } else {
            sides[frame->dockWidgetArea(bar)].push_back(bar);
        }
    }
    for (const auto& [area, bars] : sides) {
        const bool vertical = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        QList<QDockWidget*> docks;
        QList<int> across;
        QList<int> along;
        for (QRVKMAResizeBar* bar : bars) {
            docks.push_back(bar);
            // For a left bar with VertCX 250 and VertCY 400, across gets 250 and along gets 400;
            // for a top bar the height goes across.
            across.push_back(vertical ? bar->m_sizes[VertCX] : bar->m_sizes[HorzCY]);
            along.push_back(vertical ? bar->m_sizes[VertCY] : bar->m_sizes[HorzCX]);
        }
        frame->resizeDocks(docks, across, vertical ? Qt::Horizontal : Qt::Vertical);
        frame->resizeDocks(docks, along, vertical ? Qt::Vertical : Qt::Horizontal);
    }
    mm_bApplying = false;
}
