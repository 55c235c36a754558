// The picture dialog: the image document shown in the picture view with its drawn figures, page
// navigation, zoom, the marker and stamp tools and their colour, and each page's figures stored as
// the page's markers in the folder's database.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "platform/mfc/MfcTypes.h"
#include "viewer/QRVKDWCmdIds.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;
class QRVKDIColorButton;
class QRVKDIMarkerCombo;
class QRVKDI_T_File;

class QRVKDWPictureDlg : public QWidget, private IQRVKOXGVEvents
{
public:
    // Control ids (object names of the dialog's controls).
    enum : int
    {
        IDC_PICTURE = 1001,
        IDC_ZOOM = 1002,
        IDC_FIRST = 1006,
        IDC_LAST = 1007,
        IDC_PREV = 1008,
        IDC_NEXT = 1009,
        IDC_PAGE = 1010,
        IDC_BAR = 1014,
        IDC_TOOL_SELECT = 1015,
        IDC_TOOL_MARKER = 1016,
        IDC_TOOL_STAMP = 1017,
        IDC_MARKERS = 1018,
        IDC_COLOR = 1019,
        IDC_PALETTE = 1020,
        IDC_STAMPS = 1021,
        IDC_TOOL_TRIM = 1022,
    };
    // The palette's answer.
    static constexpr UINT kPaletteMessage = 1124;

    explicit QRVKDWPictureDlg(QWidget* parent);
    ~QRVKDWPictureDlg() override;

    // The file shown (a clone is kept); before mfCreate.
    void mfSetFile(QRVKDI_T_File* file);
    // Builds the controls and shows page 1 of the file with its markers. Raises when the picture
    // view cannot be made.
    void mfCreate();

    // Stores the figures of the page shown as its markers when they changed since they were loaded
    // or stored. 1 when they are stored (or nothing changed); 0 when the store failed, after the
    // failure was shown: the figures stay on the page, still changed, so a later try can store them.
    int mfSaveMarkers();
    // Whether the figures shown differ from what is stored.
    bool mfHasUnsavedMarkers();

    // The command state and run of the commands the dialog handles; false for the others.
    bool mfGetCommandState(int id, QRVKDWCmdState& state);
    bool mfOnCommand(int id);

    // Goes to page (1 to the last) after storing the figures of the page left; stays when they
    // cannot be stored.
    void mfGoToPage(int32_t page);
    int32_t mfGetPage() const { return m_nPage; }
    IQRVKOXGV* mfGetPictureView() const { return m_pView; }
    QRVKDI_T_File* mfGetFile() const { return m_pFile.get(); }

    // The zoom choice that the next picture dialog of the process starts with (a string id).
    static UINT MfGetZoomChoice() { return mm_nZoomChoice; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowContextMenu(int32_t screenX, int32_t screenY) override;

    void mfLoadMarkers();
    void mfApplyZoom();
    void mfUpdateState();
    void mfOnTool(QToolButton* pressed);
    void mfOpenPalette(QWidget* below);
    void mfSetColor(COLORREF color);

    IQRVKOXGV* m_pView = nullptr;
    std::unique_ptr<QRVKDI_T_File> m_pFile;
    int32_t m_nPage = 1;
    MCObCollection m_markerFigures;
    MCObCollection m_stampFigures;
    bool m_bInitialized = false;
    bool m_bInTool = false;

    QToolButton* m_pFirst = nullptr;
    QToolButton* m_pPrev = nullptr;
    QToolButton* m_pNext = nullptr;
    QToolButton* m_pLast = nullptr;
    QLineEdit* m_pPageText = nullptr;
    QComboBox* m_pZoom = nullptr;
    QToolButton* m_pSelectTool = nullptr;
    QToolButton* m_pTrimTool = nullptr;
    QToolButton* m_pMarkerTool = nullptr;
    QToolButton* m_pStampTool = nullptr;
    QRVKDIMarkerCombo* m_pMarkers = nullptr;
    QRVKDIColorButton* m_pColor = nullptr;
    QToolButton* m_pPalette = nullptr;
    QRVKDIMarkerCombo* m_pStamps = nullptr;

    static UINT mm_nZoomChoice;
};
