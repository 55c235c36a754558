/*
 * Builds the four docked bars and switches them as two groups, of which showing one first hides
 * the other. A bar's close button sends its group's command through mfRunCommand, either to the
 * sink or to the handlers here. Sizes travel through the profile: each switch saves them, changes
 * what is visible, then loads and applies them again. mfCreate has to succeed before the state is
 * loaded or a group is switched, since those steps use the bars directly.
 */
#include "mainapp/frame/QRVKMAFrameBars.h"

#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMABarDlgBase.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMASettings.h"

#include <QEvent>
#include <QMainWindow>

#include <algorithm>

namespace {

// Both tables are indexed by Bar, as kBarIds and kPaneTemplates are, so a change in the enum's
// order has to be made in all four.
const int kTitles[QRVKMAFrameBars::BarCount] = {QRVKMA_IDS_FOLDERBAR, QRVKMA_IDS_FOLDERBAR,
                                                QRVKMA_IDS_FOLDERBAR, QRVKMA_IDS_KEYWORDBAR};
const bool kCaptions[QRVKMAFrameBars::BarCount] = {false, true, false, true};

} // namespace

QRVKMAFrameBars::QRVKMAFrameBars(QMainWindow* frame) : QObject(frame), m_pFrame(frame)
{
}

bool QRVKMAFrameBars::mfCreate(const std::array<QWidget*, BarCount>& panes)
{
    for (int i = 0; i < BarCount; ++i) {
        auto* bar = new QRVKMAResizeFrameBar;
        if (!bar->mfCreate(MfMALoadString(kTitles[i]), m_pFrame, kFirstWidth, kFirstHeight, kCaptions[i],
                           kBarIds[i])) {
            delete bar;
            return false;
        }
        QWidget* pane = panes[i] ? panes[i] : new QRVKMABarDlgBase(kPaneTemplates[i]);
        bar->mfSetHostedDialog(pane);
        bar->mfSetCloseCommand(i == Keywords ? kViewKeyword : kViewFolder);
        bar->mfSetCommandSink([this](unsigned int id) { mfRunCommand(id); });
        bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        m_pFrame->addDockWidget(Qt::LeftDockWidgetArea, bar, Qt::Vertical);
        m_bars[i] = bar;
    }
    // These two bars alone are watched because mfGetMinTrackSize reads only their widths.
    m_bars[FolderTree]->installEventFilter(this);
    m_bars[Keywords]->installEventFilter(this);
    m_pFrame->setMinimumSize(mfGetMinTrackSize());
    return true;
}

void QRVKMAFrameBars::mfSetCommandSink(QRVKMAResizeFrameBar::CommandSink sink)
{
    m_sink = std::move(sink);
}

void QRVKMAFrameBars::mfRunCommand(unsigned int id)
{
    // An installed sink takes every command; the handlers below are then reached only if it calls
    // them.
    if (m_sink) {
        m_sink(id);
    } else if (id == kViewFolder) {
        mfOnViewFolder();
    } else if (id == kViewKeyword) {
        mfOnViewKeyword();
    }
}

void QRVKMAFrameBars::mfApplySizes()
{
    QRVKMAResizeBar::MfLoadAllStates(kBarStateSection);
    QRVKMAResizeBar::MfApplyAllSizes(m_pFrame);
}

void QRVKMAFrameBars::mfLoadBarState()
{
    const QByteArray layout = MfGetProfileBinary(kBarStateSection, kDockLayoutKey);
    if (!layout.isEmpty()) {
        // A layout that does not fit (damaged, or of an older form) leaves the bars as made.
        m_pFrame->restoreState(layout, kDockLayoutVersion);
    }
    // Sizes come after the layout, because restoring the layout sets dock sizes of its own. They
    // are applied even when no layout is stored.
    mfApplySizes();
}

void QRVKMAFrameBars::mfSaveBarState()
{
    QRVKMAResizeBar::MfSaveAllStates(kBarStateSection);
    MfWriteProfileBinary(kBarStateSection, kDockLayoutKey, m_pFrame->saveState(kDockLayoutVersion));
}

bool QRVKMAFrameBars::mfIsFolderBarShown() const
{
    return m_bars[FolderTree] && !m_bars[FolderTree]->isHidden();
}

bool QRVKMAFrameBars::mfIsKeywordBarShown() const
{
    return m_bars[Keywords] && !m_bars[Keywords]->isHidden();
}

void QRVKMAFrameBars::mfOnViewFolder()
{
    const CWaitCursor wait;
    // mfApplySizes at the end reads the sizes back from the profile, so without this save a size
    // the user has just dragged would be lost to the older stored one.
    QRVKMAResizeBar::MfSaveAllStates(kBarStateSection);
    if (mfIsFolderBarShown()) {
        for (Bar bar : {Launcher, ManagedFolders, FolderTree}) {
            m_bars[bar]->hide();
        }
    } else {
        // The keyword bar is shown here, so the call takes its hiding branch and cannot call back
        // into this method.
        if (mfIsKeywordBarShown()) {
            mfOnViewKeyword();
        }
        for (Bar bar : {FolderTree, ManagedFolders, Launcher}) {
            m_bars[bar]->show();
        }
        m_bars[FolderTree]->setFocus();
    }
    mfApplySizes();
}

void QRVKMAFrameBars::mfOnViewKeyword()
{
    const CWaitCursor wait;
    QRVKMAResizeBar::MfSaveAllStates(kBarStateSection);
    if (mfIsKeywordBarShown()) {
        m_bars[Keywords]->hide();
    } else {
        if (mfIsFolderBarShown()) {
            mfOnViewFolder();
        }
        m_bars[Keywords]->show();
        m_bars[Keywords]->setFocus();
    }
    mfApplySizes();
}

QSize QRVKMAFrameBars::mfGetMinTrackSize() const
{
    int width = QRVKMAResizeBar::kMinWidth;
    // A floating bar takes no room in the frame and is skipped, while a hidden docked one still
    // counts. With docked widths of 240 and 200 the result is 240 by 320; with both floating the
    // width falls to kMinWidth.
    for (Bar bar : {FolderTree, Keywords}) {
        if (m_bars[bar] && !m_bars[bar]->isFloating()) {
            width = std::max(width, m_bars[bar]->width());
        }
    }
    return QSize(width, kMinTrackHeight);
}

bool QRVKMAFrameBars::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        m_pFrame->setMinimumSize(mfGetMinTrackSize());
    }
    return QObject::eventFilter(watched, event);
}
