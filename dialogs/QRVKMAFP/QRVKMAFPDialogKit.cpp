/*
 * The helpers keep no state of their own and work on what the caller passes in, apart from the
 * wait cursor, which uses Qt's application-wide stack of override cursors.
 */
#include "dialogs/QRVKMAFP/QRVKMAFPDialogKit.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "platform/mfc/CObList.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"

#include <QApplication>
#include <QKeyEvent>

std::unique_ptr<QRVKDI_T_File> MfCloneFileRecord(QRVKDI_T_File* file)
{
    if (!file) {
        return nullptr;
    }
    std::unique_ptr<QRVKDIContentsBase> clone = file->mfClone();
    // Tested while the unique_ptr still owns the clone, so a record of another class is freed on
    // the way out.
    if (!dynamic_cast<QRVKDI_T_File*>(clone.get())) {
        return nullptr;
    }
    return std::unique_ptr<QRVKDI_T_File>(static_cast<QRVKDI_T_File*>(clone.release()));
}

std::unique_ptr<MCObCollection> MfSelectedKeywords(MCObCollection* shown, const IQRVKOXIL& list)
{
    auto selected = std::make_unique<MCObCollection>(std::make_unique<CObList>(), 0, nullptr, false);
    // shown is tested before the iterator is asked, so a null collection gives an empty result.
    for (MCObIterator it(shown); shown && !it.mfIsOver(); it.mfNext()) {
        auto* keyword = static_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
        int32_t id1 = 0;
        double id2 = 0;
        keyword->mfGetItemId(id1, id2);
        if (list.GetIsSelected(id1, id2)) {
            selected->mfAdd(keyword);
        }
    }
    return selected;
}

bool MfKeepEnterAndEscape(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return true;
    default:
        return false;
    }
}

QRVKMAFPWaitCursor::QRVKMAFPWaitCursor()
{
    // Override cursors stack in Qt, so these guards may be nested: each destructor takes off one
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

QRVKMAFPWaitCursor::~QRVKMAFPWaitCursor()
{
    QApplication::restoreOverrideCursor();
}
