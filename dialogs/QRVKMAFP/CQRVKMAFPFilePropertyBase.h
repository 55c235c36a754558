// The comment and keywords of one document file, written back to its folder's database at once: a
// modal dialog (MfDoModal), a child pane inside another window (mfCreate, then mfSetT_File as the
// shown file changes), or the base of the dialog with combination members.
//
// Writes run in update-locked transactions and are broadcast; a broadcast that touches the shown
// file refreshes the pane from the database (reopened, so that other processes' writes show). The
// comment is written when the pane changes to another file and when it goes; a comment changed only
// by leading or trailing blanks writes nothing.
#pragma once

#include "addons/QRVKOXRF/IQRVKOXRF.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "platform/mfc/CRect.h"
#include "store/QRVKDINotify.h"

#include <QDialog>

#include <memory>

class IQRVKOXFP;
class MCObCollection;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRVKDDDataObject;
class QRVKDDDataSource;
class QRVKDI_T_File;

// Control ids of the pane.
enum : int
{
    IDC_QRVKMAFP_TAG = 5000,
    IDC_QRVKMAFP_MOVETAGTOKEY = 5001,
    IDC_QRVKMAFP_FILEINFO = 5002,
    IDC_QRVKMAFP_KEYWORDLIST = 5003,
    IDC_QRVKMAFP_KEYWORDFRAME = 5004,
    IDC_QRVKMAFP_KEYWORDADD = 5005,
    IDC_QRVKMAFP_KEYWORDREMOVE = 5006,
    IDC_QRVKMAFP_IMAGELIST = 5007,
    IDC_QRVKMAFP_KEYWORDLABEL = 5013,
};

// Dialog templates: the modal dialog, the dialog with members, the child pane.
enum : int
{
    IDD_QRVKMAFP_PROPERTY = 5000,
    IDD_QRVKMAFP_PROPERTYWITHVC = 5001,
    IDD_QRVKMAFP_PROPERTYPANE = 5003,
};

// Commands of the pane (the class library's edit commands and its own delete).
enum : int
{
    ID_QRVKMAFP_EDIT_COPY = 57634,
    ID_QRVKMAFP_EDIT_PASTE = 57637,
    ID_QRVKMAFP_EDIT_DELETE = 32772,
};

// The refresh the pane posts to itself on a change of its file.
constexpr UINT WM_QRVKMAFP_REFRESH = 0x8000 + 100;

class CQRVKMAFPFilePropertyBase : public QDialog,
                                  public QRVKDINotify,
                                  public IQRVKOXILEvents,
                                  public IQRVKOXRFEvents
{
    Q_OBJECT
public:
    // Builds the controls of template (IDD_QRVKMAFP_...); a pane becomes a child at mfCreate. Raises
    // CComError when a control is not installed.
    explicit CQRVKMAFPFilePropertyBase(int templateId = IDD_QRVKMAFP_PROPERTYPANE);
    // Writes the comment being edited.
    ~CQRVKMAFPFilePropertyBase() override;

    // Runs the modal dialog on a clone of file (a QRVKDI_T_File, its linked records read again),
    // with the mode and a clone of folders (the managed folders' paths as MCStringObject) handed on
    // to the keyword dialog. Failures are reported; nothing is raised.
    static void MfDoModal(QRVKDI_T_File* file, int mode, MCObCollection* folders);

    virtual void mfInitialize();
    virtual void mfLayoutHelper(CRect rect);
    virtual void mfLayout();
    // Fills the info panel and the keyword list from the database; with loadComment also the comment.
    virtual void mfShowT_FileInfo(int loadComment);
    virtual void mfSetState();
    // Whether the data carries keywords that may be pasted into the shown file: not those of a drag
    // that began in this pane's own list.
    virtual BOOL mfIsPasteKeyword(QRVKDDDataObject* data);
    virtual void mfDoPasteKeyword(QRVKDDDataObject* data);
    // A clipboard source with clones of the selected keywords.
    virtual std::unique_ptr<QRVKDDDataSource> mfCopyKeyword();
    // The shown file, or for a combination its member of that item id; none when there is none.
    virtual QRVKDI_T_File* mfGetT_File(int32_t id1, double id2);
    virtual void mfSaveInfo();
    // Makes the pane a child of parent, keeping mode and a clone of folders.
    virtual void mfCreate(QWidget* parent, int mode, MCObCollection* folders);
    // Writes the comment of the file shown and shows a clone of file (none: an empty pane).
    virtual void mfSetT_File(QRVKDI_T_File* file);

    void mfOnNotifyDBUpdate(double senderId, DWORD threadId, MCObCollection* buckets) override;
    HWND mfGetSafeHwnd() override { return MfGetWindowHandle(this); }

    // Commands.
    void OnKeywordremove();
    void OnKeywordadd();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditDelete() { OnKeywordremove(); }
    // Whether the commands are enabled now.
    bool mfCanCopyOrDelete() const;
    bool mfCanPaste();
    // The context menu at the screen point.
    void mfShowContextMenu(int32_t screenX, int32_t screenY);

    // Events of the keyword list.
    void ChangeSelected() override;
    void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                      double id2) override;
    void GetItemName(int32_t id1, double id2, Variant& retval) override;
    void IsCopyData(VARIANT_BOOL& bOk) override;
    void IsDeleteData(VARIANT_BOOL& bOk) override;
    void IsPasteData(const QMimeData* data, int32_t keyState, int32_t& drEffect, int32_t x, int32_t y,
                     VARIANT_BOOL& bOk) override;
    void BeginDrag(int32_t drEffect) override {}
    void OnDrop(const QMimeData* data, int32_t drEffect, int32_t x, int32_t y,
                VARIANT_BOOL& bRetval) override;
    void ShowContextMenu(int32_t screenX, int32_t screenY) override;
    // Event of the bar: from now on the comment keeps the height the user gave it.
    void OnMove() override
    {
        m_bBarMoved = true;
        mfLayout();
    }

    // The pane's edit command for a key of its keyword list (Copy, Paste, Delete), else 0.
    static int MfEditCommandOfKey(const QKeyEvent& key);
    // Runs that command when its state allows it now; whether it ran.
    bool mfRunEditCommand(int id);

    QRVKDI_T_File* mfGetHeldFile() const { return m_pT_File.get(); }
    MCObCollection* mfGetKeywordsShown() const { return m_pKeywords.get(); }
    IQRVKOXIL* mfGetKeywordList() const { return m_pKeywordList; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The shown file's record that holds comment and keywords: itself, or a combination's current
    // member; none without one.
    QRVKDI_T_File* mfHolder() const;
    // Keeps a clone of file when it is a document file record; releases the one held before.
    void mfHoldClone(QRVKDI_T_File* file);
    void mfKeepOpener(int mode, MCObCollection* folders);
    // The refresh of WM_QRVKMAFP_REFRESH.
    void mfRefresh();

    // The height of the member strip above the pane in the dialog with members.
    static constexpr int kMemberStripHeight = 156;

    int m_nMode = 0;
    std::unique_ptr<MCObCollection> m_pFolders;
    std::unique_ptr<QRVKDI_T_File> m_pT_File;
    std::unique_ptr<MCObCollection> m_pKeywords;
    bool m_bInitialized = false;
    // Set once the user has moved the bar; until then the comment gives way to the keywords.
    bool m_bBarMoved = false;

    QLabel* m_pKeywordLabel = nullptr;
    QPlainTextEdit* m_pTag = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pAdd = nullptr;
    IQRVKOXRF* m_pMoveTagToKey = nullptr;
    IQRVKOXIL* m_pKeywordList = nullptr;
    IQRVKOXFP* m_pFileInfo = nullptr;
    IQRVKOXFP* m_pKeywordFrame = nullptr;

private:
    void mfBuildControls(int top);
    void mfSetTabOrder();
};
