// The view of a folder window until the folder view proper exists: the managed folder's documents
// as the thumbnail view control shows them, with their stored thumbnails, loaded once when the
// window opens (the folder's records made or updated in one update-locked transaction). It watches
// nothing, starts no thumbnail thread and handles no command; the folder window's template makes it
// in one place (MfRegisterDocTemplates), which the folder view replaces.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "mainapp/frame/QRVKMAView.h"
#include "store/QRVKDIDirSpacePtr.h"

class QLabel;
class QRVKDI_T_File;

class QRVKMAPlainFolderView : public QRVKMAView, public IQRVKOXIVEvents
{
    Q_OBJECT
public:
    explicit QRVKMAPlainFolderView(QRVKMADocument* document, QWidget* parent = nullptr);
    ~QRVKMAPlainFolderView() override;

    void OnInitialUpdate() override;

    // The records shown, one item each.
    const MCObCollection& mfGetFiles() const { return m_files; }
    // The thumbnail control, null when it is not installed.
    IQRVKOXIV* mfGetThumbnailControl() const { return m_pThumbnail; }

    void GetItemName(int32_t id1, double id2, int32_t showImage, Variant& retval) override;
    void DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1, double id2,
                  int32_t showImage) override;

private:
    QRVKDI_T_File* mfFindRecord(int32_t id1, double id2) const;

    IQRVKOXIV* m_pThumbnail = nullptr;
    QLabel* m_pMessage = nullptr;
    QRVKDIDirSpacePtr m_pDirSpace;
    MCObCollection m_files;
    bool m_bPainted = false;
};
