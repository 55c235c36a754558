/*
 * Runs the main window of a slide show over the members of one document. mfCreate puts the view in
 * place, mfLoadDocument fills the member list and picks the first member to show, and the key
 * functions then step through the list, mfIsMoveAllowed being asked before mfMoveCurrent. The
 * current member is kept as a number from 1, with 0 for none, so the list index is one less. The
 * view shows objects that belong to the list, so it has to let go of them before the list is
 * replaced or destroyed.
 */
#include "slideshow/CMainFrame.h"

#include "COMDLL/MfCatchLadder.h"
#include "slideshow/CQRVKSWView.h"
#include "slideshow/QRVKSWModule.h"
#include "store/QRVKDI_T_File.h"
#include "viewer/common/QRVKDWDocumentLoader.h"
#include "viewer/common/QRVKDWMemberNumber.h"

#include <QApplication>

namespace {

CMainFrame* theFrame = nullptr;

} // namespace

CMainFrame::CMainFrame() : m_pFiles(std::make_unique<MCObCollection>())
{
    setObjectName("CMainFrame");
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(MfSWLoadString(QRVKSW_IDS_TITLE).ToQString());
    theFrame = this;
}

CMainFrame::~CMainFrame()
{
    // A frame made later may have taken the pointer over; it must not be cleared then.
    if (theFrame == this) {
        theFrame = nullptr;
    }
    // The view shows a member: it goes first.
    delete takeCentralWidget();
    m_pFiles.reset();
}

CMainFrame* CMainFrame::MfGetMainFrame()
{
    return theFrame;
}

bool CMainFrame::mfCreate()
{
    return MfCatchLadder([&] {
        m_pView = new QRVKDINotifyOf<CQRVKSWView>(this);
        setCentralWidget(m_pView);
        m_pView->mfCreate();
    });
}

BOOL CMainFrame::mfLoadDocument(const CString& path, const QStringList& arguments)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The override cursors form a stack, so the destructor takes this one off on each way out, a
    // throw included.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    return MfCatchLadder([&] {
        m_nCurrent = 0;
        auto files = std::make_unique<MCObCollection>();
        QRVKDWDocumentLoader::MfLoadMembers(path, m_pDirSpace, *files);
        // The view lets go of its member before the next line destroys the old list. The new list
        // is filled apart, so a load that throws leaves the old one in place.
        mfDoChangeCurrentFile(nullptr);
        m_pFiles = std::move(files);
        m_nCurrent = MfMemberNumberFromArguments(arguments, m_pFiles->mfGetEntry());
        QRVKDI_T_File* current = nullptr;
        if (m_nCurrent > 0) {
            current = dynamic_cast<QRVKDI_T_File*>((*m_pFiles)[m_nCurrent - 1]);
            if (current) {
                current->mfLoadLinkDatas(1);
            }
        }
        mfDoChangeCurrentFile(current);
    });
}

bool CMainFrame::mfIsMoveAllowed(int virtualKey) const
{
    if (!m_pFiles) {
        return false;
    }
    const int32_t n = m_pFiles->mfGetEntry();
    const int32_t c = m_nCurrent;
    // A combination that names no file has no member to move to.
    if (n == 0) {
        return false;
    }
    // At member 3 of 3, End, Up and Right are refused while Home, Left and Down are allowed.
    switch (virtualKey) {
    case VK_END:
        return c != n;
    case VK_HOME:
        return c != 1;
    case VK_LEFT:
    case VK_DOWN:
        return c != 1 && n > 1;
    case VK_UP:
    case VK_RIGHT:
        return c != n && n > 1;
    default:
        return false;
    }
}

// Steps without checking the range, so the caller must have had the key allowed by
// mfIsMoveAllowed.
void CMainFrame::mfMoveCurrent(int virtualKey)
{
    if (!m_pFiles || m_pFiles->mfGetEntry() == 0) {
        return;
    }
    switch (virtualKey) {
    case VK_END:
        m_nCurrent = m_pFiles->mfGetEntry();
        break;
    case VK_HOME:
        m_nCurrent = 1;
        break;
    case VK_UP:
    case VK_RIGHT:
        ++m_nCurrent;
        break;
    case VK_LEFT:
    case VK_DOWN:
        --m_nCurrent;
        break;
    default:
        break;
    }
    auto* current = dynamic_cast<QRVKDI_T_File*>((*m_pFiles)[m_nCurrent - 1]);
    MfCatchLadder([&] {
        if (current) {
            current->mfLoadLinkDatas(1);
        }
    });
    // Stands outside the ladder, so the view follows the number even when the link data fail to
    // load.
    mfDoChangeCurrentFile(current);
}

CString CMainFrame::mfGetPositionText() const
{
    if (!m_pFiles) {
        return CString();
    }
    return CString::Formatted("%d/%d", m_nCurrent, m_pFiles->mfGetEntry());
}

int CMainFrame::MfVirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}
