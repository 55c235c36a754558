/*
 * Runs a modal dialog that puts a strip of thumbnails above the pane of the base class, one for
 * each member of a combination or a single one for a plain file. The strip holds only item ids;
 * when it needs a picture, icon or name, its events look the record up by id in the held clone.
 * Selecting a thumbnail makes that member the combination's current one, and this decides whose
 * comment and keywords the base shows and writes. The clone must therefore be held and its current
 * member set before the base fills the pane.
 */
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyWithVC.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "dialogs/QRVKMAFP/QRVKMAFPDialogKit.h"
#include "platform/com/ComControls.h"
#include "platform/com/Variant.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QApplication>

CQRVKMAFPFilePropertyWithVC::CQRVKMAFPFilePropertyWithVC()
    : CQRVKMAFPFilePropertyBase(IDD_QRVKMAFP_PROPERTYWITHVC)
{
    m_pImageList = MfCreateControl<IQRVKOXIV>(CLSID_QRVKOXIV, this);
    m_pImageList->GetWidget()->setObjectName(QString::number(IDC_QRVKMAFP_IMAGELIST));
    m_pImageList->GetWidget()->setGeometry(0, 0, width(), kMemberStripHeight);
    // Small enough for a whole thumbnail and its frame to fit the strip's height.
    m_pImageList->SetThumbnailSize(kMemberThumbnailSize);
    m_pImageList->SetFrameSize(8);
    m_pImageList->SetEventSink(&m_stripEvents);
}

CQRVKMAFPFilePropertyWithVC::~CQRVKMAFPFilePropertyWithVC()
{
    // The sink is a member of this class and is destroyed before the base destructors run, where
    // Qt deletes child widgets. Without this line an event raised by the strip after that would
    // reach a dead object.
    m_pImageList->SetEventSink(nullptr);
}

void CQRVKMAFPFilePropertyWithVC::MfDoModal(QRVKDI_T_File* file, int mode, MCObCollection* folders)
{
    MfCatchLadder([&] {
        QRVKDINotifyOf<CQRVKMAFPFilePropertyWithVC> dialog;
        dialog.mfInitDialog(file, mode, folders);
        dialog.exec();
    });
}

void CQRVKMAFPFilePropertyWithVC::mfInitDialog(QRVKDI_T_File* file, int mode, MCObCollection* folders)
{
    // A record that is not a document file leaves m_pT_File null; mfInitialize then returns at
    // once and the strip stays empty.
    mfHoldClone(file);
    if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(m_pT_File.get())) {
        QRVKDI_T_File::MfRefreshLinkDatas(combination->mfGetT_Files());
    } else if (m_pT_File) {
        m_pT_File->mfLoadLinkDatas(1);
    }
    mfKeepOpener(mode, folders);
    // Must come before mfInitialize, because mfLayout does nothing while this is false.
    m_bInitialized = true;
    mfInitialize();
}

void CQRVKMAFPFilePropertyWithVC::mfAddMember(QRVKDI_T_File* member)
{
    int32_t id1 = 0;
    double id2 = 0;
    member->mfGetItemId(id1, id2);
    m_pImageList->AddItem(id1, id2, 1, 1);
}

void CQRVKMAFPFilePropertyWithVC::mfInitialize()
{
    if (!m_pT_File) {
        return;
    }
    QRVKDI_T_File* shown = nullptr;
    if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(m_pT_File.get())) {
        for (MCObIterator it(combination->mfGetT_Files()); combination->mfGetT_Files() && !it.mfIsOver();
             it.mfNext()) {
            if (auto* member = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
                mfAddMember(member);
                if (!shown) {
                    shown = member;
                }
            }
        }
        // A combination without members skips the base initialization too, as no record could
        // supply a comment or keywords.
        if (!shown) {
            return;
        }
        // A current member already set in the clone wins; the first member is only the fallback.
        if (QRVKDI_T_File* current = combination->mfGetT_File()) {
            shown = current;
        } else {
            // The comment and keywords shown are those of the member the strip shows selected.
            int32_t id1 = 0;
            double id2 = 0;
            shown->mfGetItemId(id1, id2);
            combination->mfSetCurrentImage(static_cast<WORD>(id1), id2);
        }
    } else {
        shown = m_pT_File.get();
        mfAddMember(shown);
    }
    CQRVKMAFPFilePropertyBase::mfInitialize();
    int32_t id1 = 0;
    double id2 = 0;
    shown->mfGetItemId(id1, id2);
    m_pImageList->SelectItem(id1, id2, VARIANT_TRUE);
    m_pImageList->EnsureVisible(id1, id2);
}

void CQRVKMAFPFilePropertyWithVC::mfLayout()
{
    if (!m_bInitialized) {
        return;
    }
    QWidget* strip = m_pImageList->GetWidget();
    strip->setGeometry(0, 0, width(), strip->height());
    // The pane starts one pixel below the strip: with a strip height of 156, rows 0 to 155 are the
    // strip, row 156 stays free and the pane begins at 157.
    mfLayoutHelper(CRect(0, strip->height() + 1, width(), height()));
}

void CQRVKMAFPFilePropertyWithVC::mfImageSelChange()
{
    MfCatchLadder([this] {
        const QRVKMAFPWaitCursor wait;
        // Saving comes first because the record written to is the current member; after
        // mfSetCurrentImage the edited comment would land in the newly selected one.
        mfSaveInfo();
        auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(m_pT_File.get());
        if (!combination) {
            return;
        }
        for (MCObIterator it(combination->mfGetT_Files()); combination->mfGetT_Files() && !it.mfIsOver();
             it.mfNext()) {
            auto* member = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            int32_t id1 = 0;
            double id2 = 0;
            member->mfGetItemId(id1, id2);
            // The first selected member in list order is taken; with none selected, the current
            // member and the pane stay as they are.
            if (m_pImageList->GetIsSelected(id1, id2)) {
                combination->mfSetCurrentImage(static_cast<WORD>(id1), id2);
                mfShowT_FileInfo(1);
                return;
            }
        }
    });
}

void CQRVKMAFPFilePropertyWithVC::StripEvents::DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right,
                                                        int32_t bottom, int32_t id1, double id2, int32_t)
{
    MfCatchLadder([&] {
        if (QRVKDI_T_File* member = m_dialog.mfGetT_File(id1, id2)) {
            member->mfDrawThumbnail(dc, CRect(left, top, right, bottom));
        }
    });
}

void CQRVKMAFPFilePropertyWithVC::StripEvents::DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right,
                                                            int32_t bottom, int32_t id1, double id2, int32_t)
{
    MfCatchLadder([&] {
        if (QRVKDI_T_File* member = m_dialog.mfGetT_File(id1, id2)) {
            member->mfDrawIcon(dc, CRect(left, top, right, bottom));
        }
    });
}

void CQRVKMAFPFilePropertyWithVC::StripEvents::GetItemName(int32_t id1, double id2, int32_t, Variant& retval)
{
    MfCatchLadder([&] {
        // For an id without a record, retval keeps the value the caller gave it.
        if (QRVKDI_T_File* member = m_dialog.mfGetT_File(id1, id2)) {
            retval = Variant::FromBstr(member->mfGetPureFileName());
        }
    });
}

void CQRVKMAFPFilePropertyWithVC::StripEvents::ChangeSelected()
{
    m_dialog.mfImageSelChange();
}
