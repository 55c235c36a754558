// The property dialog of the main program's Property command: the pane with a strip of thumbnails
// above it, one for each member of a multi-file document (or the one file), so that the comment and
// keywords of each member are edited in turn. Choosing another member writes the comment typed for
// the one shown before.
#pragma once

#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"

class CQRVKMAFPFilePropertyWithVC : public CQRVKMAFPFilePropertyBase
{
    Q_OBJECT
public:
    // Raises CComError when a control is not installed.
    CQRVKMAFPFilePropertyWithVC();
    ~CQRVKMAFPFilePropertyWithVC() override;

    // Runs the dialog on a clone of file (a document file or a multi-file document, whose members'
    // linked records are read again), with the mode and a clone of folders handed on to the keyword
    // dialog. Failures are reported; nothing is raised.
    static void MfDoModal(QRVKDI_T_File* file, int mode, MCObCollection* folders);

    // What MfDoModal does before it runs the dialog.
    void mfInitDialog(QRVKDI_T_File* file, int mode, MCObCollection* folders);

    void mfInitialize() override;
    void mfLayout() override;
    // Writes the comment of the member shown and shows the member the strip has selected.
    virtual void mfImageSelChange();

    IQRVKOXIV* mfGetMemberStrip() const { return m_pImageList; }

private:
    // The strip's events; its names would clash with the keyword list's in the dialog itself.
    class StripEvents : public IQRVKOXIVEvents
    {
    public:
        explicit StripEvents(CQRVKMAFPFilePropertyWithVC& dialog) : m_dialog(dialog) {}
        void DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                      double id2, int32_t showImage) override;
        void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                          double id2, int32_t showImage) override;
        void GetItemName(int32_t id1, double id2, int32_t showImage, Variant& retval) override;
        void ChangeSelected() override;
        void DblClick() override {}

    private:
        CQRVKMAFPFilePropertyWithVC& m_dialog;
    };

    static constexpr int16_t kMemberThumbnailSize = 88;

    void mfAddMember(QRVKDI_T_File* member);

    StripEvents m_stripEvents{*this};
    IQRVKOXIV* m_pImageList = nullptr;
};
