// The launcher bar's pane: the default printer, the mail client and the programs of the launch
// list as large icons in a thumbnail view. Documents dropped from a folder view on an entry are
// printed, mailed or opened with the program; an editor gets text files made of image documents
// first (their stored search text, or what the recognition engine reads). A double click starts the
// entry without documents.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "mainapp/frame/QRVKMABarDlgBase.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "platform/mfc/CString.h"

#include <QIcon>

#include <memory>

class QGroupBox;

class QRVKMALaunchContainerDlg : public QRVKMABarDlgBase, public IQRVKOXIVEvents
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 139,
        IDC_GROUP = 1006,
        IDC_LAUNCH = 1008,
    };
    // The items' first ids, which are also the bits of the group mask.
    enum : int32_t
    {
        kPrinter = 1,
        kMail = 2,
        kProgram = 4,
    };

    explicit QRVKMALaunchContainerDlg(QWidget* parent = nullptr);
    ~QRVKMALaunchContainerDlg() override;

    // Fills the three groups (the pane's first showing does it too).
    void OnInitDialog();
    BOOL mfAddPrinterItem();
    BOOL mfAddMailItem();
    // Reads the launch list again and shows each line that names a program that is there; line n
    // (from 1, every line counted) is item (4, n).
    BOOL mfLoadLaunchList();

    // The recognition engine of one run, obtained the first time a document needs it.
    class EngineOfRun
    {
    public:
        explicit EngineOfRun(QWidget* owner) : m_pOwner(owner) {}
        ~EngineOfRun();
        QRVKMAOcrEngine* mfGet();

    private:
        QWidget* m_pOwner;
        std::unique_ptr<QRVKMAOcrEngine> m_engine;
        bool m_bAsked = false;
    };
    // Starts program once for each document (a combination: each member), with the document's path
    // as its one argument; for an editor, an image document is first turned into a text file beside
    // it. 0 when a recognised text could not be read into its record: the run ends there.
    BOOL mfLaunchDocuments(EngineOfRun& engine, MCObCollection* records, const CString& program,
                           BOOL isEditor);

    // What a drop on item (id1, id2) does, once the drop is known to hold documents.
    void mfDropOn(const QMimeData* data, int32_t id1, double id2);
    // The program path of launch-list line n; "" when there is no such line or it does not split.
    CString mfGetProgramPath(int32_t line) const;
    IQRVKOXIV* mfGetControl() const { return m_pControl; }

    void mfOnNotifyRefreshWindow(double senderId, DWORD threadId) override;

    // The control's events.
    void GetItemName(int32_t id1, double id2, int32_t showImage, Variant& retval) override;
    void ChangeSelected() override;
    void ShowContextMenu(int32_t screenX, int32_t screenY) override;
    void IsPasteData(const QMimeData* data, int32_t keyState, int32_t& drEffect, int32_t x, int32_t y,
                     VARIANT_BOOL& bOk) override;
    void DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1, double id2,
                  int32_t showImage) override;
    void OnDrop(const QMimeData* data, int32_t dropEffect, int32_t x, int32_t y,
                VARIANT_BOOL& bRetval) override;
    void DblClick() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The icon item (id1, id2) is drawn with; null when it has none.
    QIcon mfIconOf(int32_t id1, double id2) const;
    // Turns the image document into a text file beside it and gives its path; "" when it has none
    // (the reason was shown). A text that could not be read into its record sets unreadable.
    CString mfMakeTextFile(EngineOfRun& engine, QRVKDI_T_File& record, const CString& path, bool& unreadable);

    QGroupBox* m_pGroup = nullptr;
    IQRVKOXIV* m_pControl = nullptr;
    // The launch list's lines (MCStringObject), null until it is read.
    std::unique_ptr<MCObCollection> m_pLaunchList;
    int32_t m_nGroupMask = kPrinter | kMail | kProgram;
    bool m_bInitialized = false;
};
