// The view of a folder window: one managed folder as thumbnails or as a report list, kept in step
// with the folder on disk, with its database and with what every other window of the program
// changes. Both item controls hold the same items at all times and only one is shown, so switching
// the mode is a matter of showing the other. Thumbnails are made by background threads whose
// announcements reach the view as messages it posts to itself.
//
// Views are made with MfCreate: the view is in the broadcast registry from the end of its
// construction to the start of its destruction, so no broadcast reaches a view half built or half
// destroyed. The search-result view derives from this class and replaces what assumes one folder.
//
// Everything runs on the user-interface thread, except mfOnNotifyCreateBackgroundThumbnail, which
// the thumbnail threads call; it only posts.
#pragma once

#include "COMDLL/MCMemory.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/views/QRVKMAILVControlBase.h"
#include "platform/com/CComPtr.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/win/WindowHandles.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotify.h"

#include <QPoint>
#include <QTimer>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CDC;
class IQRVKSFFolderContents;
class IQRVKSFSignal;
class MCArrayTOBJECT;
class MCObCollection;
class QLineEdit;
class QMenu;
class QMimeData;
class QPrinter;
class QRVKCTCreateThumbnailThread;
class QRVKDI_T_File;
class QRVKDI_T_FileVC;
class ReplacingFile;

class QRVKMAThumbnailView : public QRVKMAView, public QRVKDINotify
{
    Q_OBJECT
public:
    // The form's template and its three controls (the controls' objectNames).
    enum : int
    {
        IDD = 104,
        IDC_THUMBNAIL = 1008,
        IDC_LIST = 1017,
        IDC_STATUSLINE = 1023,
    };
    // The display modes.
    enum : int
    {
        kModeList = 0,
        kModeThumbnail = 1,
    };
    // A thumbnail thread announced a finished thumbnail: posted by the view to itself.
    static constexpr UINT WM_THUMBNAILCREATED = WM_APP + 1;
    // The payload of WM_THUMBNAILCREATED.
    struct ThumbnailCreated
    {
        WORD dirSpace = 0;
        double key = 0;
    };
    // Strings of the view (the main program's string table).
    enum : int
    {
        IDS_CREATETHUMBNAIL_CAPTION = QRVKMA_IDS_CREATETHUMBNAIL_CAPTION, // "Create thumbnail... [%s]"
        IDS_VIEWERFILE = QRVKMA_IDS_VIEWERFILE,                           // "QRVKDW.EXE"
        IDS_SLIDESHOWFILE = QRVKMA_IDS_SLIDESHOWFILE,                     // "QRVKSW.EXE"
        IDS_OBJECTS_SELECTED = QRVKMA_IDS_OBJECTS_SELECTED,               // "%d object(s) selected"
        IDS_OBJECTS = QRVKMA_IDS_OBJECTS,                                 // "%d object(s)"
        IDS_RECREATETHUMBNAIL = QRVKMA_IDS_RECREATETHUMBNAIL, // "Do you want to re-create the Thumbnails?"
        IDS_DELETEMARKER = QRVKMA_IDS_DELETEMARKER,           // "Are you sure you want to delete the Marker?"
    };

    // A view as the program makes them (see the file comment).
    static QRVKMAThumbnailView* MfCreate(QRVKMADocument* document, QWidget* parent = nullptr);
    // The folder view of the main window open on folder (the same folder by its real path), the
    // active window's first; null when none is. Search windows are no folder's.
    static QRVKMAThumbnailView* MfFindFolderView(const CString& folder);

    // Makes both controls and the status line; a control that cannot be made leaves its wrapper
    // without one (every call on it then answers with the fallbacks). Use MfCreate.
    explicit QRVKMAThumbnailView(QRVKMADocument* document, QWidget* parent = nullptr);
    // Ends the thumbnail threads (waiting for them), the folder watch and the queued messages.
    ~QRVKMAThumbnailView() override;

    // Once: loads the folder, fills both controls, starts the first thumbnail thread (when the
    // folder asks for automatic thumbnails), shows the mode of the folder's settings and starts the
    // folder watch.
    void OnInitialUpdate() override;
    // Asks every thumbnail thread to end; TRUE when none is still running.
    BOOL mfIsReadyToClose() override;
    // The status line: the path of the one selected file, "%d object(s) selected", or "%d object(s)";
    // written only when it changed.
    void mfUpdateStatusLine() override;
    // The item commands and their update rules (QRVKMAThumbnailView_commands.cpp).
    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;

    // ---- the view's operations; the search-result view overrides several ----
    // Lists the folder and brings the database and the file collection in line (deleted files'
    // records go, new files get records, files changed since they were recorded get their record's
    // facts and thumbnail made again), committed and broadcast from this view; 1 when done, 0 when
    // the folder may not be changed now.
    virtual int mfRescanFolder();
    // mfRescanFolder for the folder's signal: a rescan that fails (a full disk under the folder's
    // database) is tried again every kRescanRetryMs until it succeeds, and its error is shown once
    // while it stays the same.
    void mfRescanFolderRetrying();
    static constexpr int kRescanRetryMs = 2000;
    // The current control's selection into ids.
    virtual void mfGetSelectedsList(MCArrayTOBJECT& ids);
    // The pixel size of "Small", "Medium" or "Large"; null or "" takes the folder's own size name,
    // then the system default. 0 for any other name.
    virtual int32_t mfGetThumbnailDisplaySize(const char* name);
    // Pastes the keywords or the comment of a copied document onto targets; 0.
    virtual int mfPasteSpecial(MCObCollection* targets, const QMimeData* data, int32_t effect);
    // Whether and how data may be pasted or dropped here (effect: 0 none, 1 copy, 2 move).
    virtual BOOL mfIsPasteData(const QMimeData* data, int32_t& effect, BOOL fromDrop, BOOL forPasteSpecial);
    // The selected records into out (made non-owning: they stay the view's); with expand the
    // members of a combination stand in its place. FALSE when the selection cannot be collected.
    virtual BOOL mfGetSelectedT_FileCollection(MCObCollection& out, BOOL expand);
    // The selected records and their folder objects, for copy, drag and delete.
    virtual BOOL mfCollectSelection(MCObCollection& out, IQRVKSFFolderContents* contents, BOOL expand,
                                    BOOL skipCombinations, BOOL memberFolderObjects, BOOL skipListFileObject,
                                    BOOL skipFileObjects);
    // TRUE when a file record of files names an image file.
    virtual BOOL mfIsIncludeImageFile(MCObCollection& files);
    // Rotates the selected documents by angle, then remakes their thumbnails at once; FALSE when the
    // selection cannot be collected.
    virtual BOOL mfRotateSelected(int32_t angle);
    // Rotates one document's file by angle; FALSE when it was not rotated.
    virtual BOOL mfRotateFile(QRVKDI_T_File* file, int32_t angle);
    // Re-orders both controls by a sort key (0 name ... 6 markers).
    virtual void mfSortItems(int key, BOOL descending);
    // Replaces a combination's item by its members, selected, right after where it stood.
    virtual void mfUnstackItem(QRVKDI_T_FileVC* combination);
    // Runs a shell verb ("open", "print") on each selected file.
    virtual void mfExecuteShellVerb(const char* verb);
    // Starts a background thumbnail thread for files, when folder's settings ask for automatic
    // thumbnails; nothing for none or an empty collection.
    virtual void mfStartCreateThumbnailThread(MCObCollection* files, const CString& folder);
    // Makes the thumbnails of files now, forced, committed a folder at a time and broadcast.
    virtual void mfCreateThumbnailNow(MCObCollection* files);
    // Makes the thumbnails of files (records the view shows) in the background as
    // mfStartCreateThumbnailThread does, for what a rescan found, a format change or a save as
    // actual made: records that a running thread of the view has still to come to are left to it,
    // so no two threads make one thumbnail. Threads that have ended are let go first.
    void mfCreateThumbnailsInBackground(MCObCollection* files);
    // Ends the threads, then drops the thumbnail messages still queued.
    virtual void mfEndThreadsAndMessages();
    // Puts the main frame's status bar back to its idle text.
    virtual void mfSetIdleMessage();
    // Starts the viewer (IDS_VIEWERFILE) or the slide show (IDS_SLIDESHOWFILE) on the first selected
    // item: arguments [document path, member number], working folder the document's folder.
    virtual void mfStartCompanionProgram(int stringId);
    // Whether text recognition applies to the record.
    virtual BOOL mfIsRecognizableFile(QRVKDI_T_File* file);
    // The image documents of from, members of combinations included, appended to to.
    virtual void mfGetImageDataFiles(MCObCollection& from, MCObCollection& to);
    // Stacks the view's record of moved's item id onto target: into target when it is a
    // combination, else both into a new combination that takes target's place. The record that
    // now stands for both, or null when nothing changed (the folder is in use, a record is missing).
    virtual QRVKDI_T_File* mfStackFile(QRVKDI_T_File* target, QRVKDI_T_File* moved);
    // Asks every thread of the list to end, waits for each and deletes them.
    virtual void mfEndCreateThumbnailThreads();
    // The folder's path as the document names it.
    virtual CString mfGetFolderPath();
    // The shown control's wrapper and the hidden one's.
    virtual QRVKMAILVControlBase& mfGetCurrentControl();
    virtual QRVKMAILVControlBase& mfGetOtherControl();
    // Files the documents of data (dropped: mode 1, pasted: mode 0) into this folder; effect in and
    // out. FALSE when nothing was filed.
    virtual BOOL mfImportFiles(MCObCollection* targets, const QMimeData* data, int mode, int32_t& effect);

    // ---- item commands of their own (QRVKMAThumbnailView_commands.cpp) ----
    // The property dialog of the first selected document, with the managed folders of the bar.
    void mfShowProperty();
    // Shows the thumbnails at the size of name ("Small", "Medium", "Large") and keeps it in the
    // folder's settings (a search window's in the Env folder's).
    void mfSetDisplaySize(const char* name);
    // Prints the thumbnail control's pages on printer (its page range when it has one), each laid
    // out and drawn by the control; the number of pages printed, 0 when the printer cannot print.
    int mfPrintThumbnails(QPrinter& printer);
    // After the user's Yes: the selected documents' thumbnails made again now.
    void mfRecreateThumbnails();
    // After the user's Yes: every marker of the selected documents deleted, each document in a
    // transaction of its own, broadcast from this view.
    void mfDeleteMarkers();
    // Scans into the folder, when it may be written now; the new documents get their thumbnails.
    void mfAcquire();
    // Shows the folder window's context menu at a screen point; the command chosen runs here.
    void mfTrackContextMenu(QPoint screen);
    // The context menu as mfTrackContextMenu shows it, each command enabled as its update rule says
    // now; the actions carry the command ids.
    std::unique_ptr<QMenu> mfMakeContextMenu();
    // Whether the command may run now, by its update rule.
    bool mfIsCommandEnabled(UINT id);

    // ---- notifier ----
    void mfOnNotifyDBUpdate(double senderId, DWORD threadId, MCObCollection* buckets) override;
    // On a thumbnail thread: posts WM_THUMBNAILCREATED to the view; never raises.
    void mfOnNotifyCreateBackgroundThumbnail(double senderId, DWORD threadId, WORD dirSpace,
                                             double fileKey) override;
    // Code 1: the frame's caption; codes 2 and 3 from another notifier: suspend and resume this
    // view's folder watch when its space id is in text ("%d:" items).
    void mfOnNotifyMessage(double senderId, DWORD threadId, DWORD code, const char* text) override;
    void mfOnNotifyRefreshWindow(double senderId, DWORD threadId) override;
    HWND mfGetSafeHwnd() override { return m_hWnd; }

    // ---- events of the two controls; every handler runs in the catch ladder ----
    // Painting and naming (thumbnail view) and the row texts (report list).
    virtual void OnGetItemName(int32_t id1, double id2, int32_t showImage, Variant& result);
    virtual void OnDrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t id1, double id2, int32_t showImage);
    virtual void OnDrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                            double id2, int32_t showImage);
    virtual void OnGetItemAttr(int32_t id1, double id2, int32_t showImage, Variant& name, int32_t& imageCount,
                               COleDateTime& date, double& size, Variant& tag, Variant& keyword,
                               VARIANT_BOOL& marker);
    // The item commands' events; control is the wrapper of the control that raised the event.
    virtual void OnChangeSelected();
    virtual void OnDrawItemPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t id1, double id2, int32_t showImage);
    virtual void OnDrawItemIconPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     int32_t id1, double id2, int32_t showImage);
    virtual void OnColumnClick(int32_t column, const Variant& param);
    virtual void OnShowContextMenu(QRVKMAILVControlBase& control, int32_t screenX, int32_t screenY);
    virtual void OnDblClick(QRVKMAILVControlBase& control);
    virtual void OnBeginDrag(QRVKMAILVControlBase& control, int32_t effect);
    // The end of a drag out of this window with the effect the drop gave: a search window whose
    // documents were copied or moved away waits a second for the drop's side (another program's
    // move may still be under way), then forgets the dragged records whose files have gone. A folder
    // window's own watch sees what left its folder.
    void mfEndDrag(int32_t effect, MCObCollection& dragged);
    virtual void OnIsCopyData(QRVKMAILVControlBase& control, VARIANT_BOOL& ok);
    virtual void OnIsDeleteData(QRVKMAILVControlBase& control, VARIANT_BOOL& ok);
    virtual void OnIsPasteData(QRVKMAILVControlBase& control, const QMimeData* data, int32_t keyState,
                               int32_t& effect, int32_t x, int32_t y, VARIANT_BOOL& ok);
    virtual void OnDrop(QRVKMAILVControlBase& control, const QMimeData* data, int32_t effect, int32_t x,
                        int32_t y, VARIANT_BOOL& result);
    virtual void OnEndOfLabelEdit(QRVKMAILVControlBase& control, int32_t id1, double id2, int32_t showImage,
                                  const CString& newName, VARIANT_BOOL& ok);

    // ---- state the item commands and the search-result view reach ----
    CQRVKOXIV& mfGetThumbnailControl() { return m_thumbnail; }
    CQRVKOXLV& mfGetListControl() { return m_list; }
    // The records shown, one per item; null before the first load.
    MCObCollection* mfGetFileCollection() const { return m_pFiles.get(); }
    // The record of an item identity in the file collection, or null.
    QRVKDI_T_File* mfGetItem(int32_t id1, double id2) const;
    QRVKDIDirSpace* mfGetDirSpace() const { return m_pDirSpace.get(); }
    int mfGetMode() const { return m_nMode; }
    // Shows the control of mode (hiding the other) and sets the mode; with focus, focuses it.
    void mfShowMode(int mode, bool focus);
    // The folder watch; null while there is none.
    IQRVKSFSignal* mfGetSignal() const { return m_pSignal.get(); }
    // The thumbnail threads started and not yet let go (an ended one goes at the next start).
    size_t mfGetThreadCount() const { return m_threads.size(); }
    QLineEdit* mfGetStatusLine() const { return m_pStatusLine; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // WM_FOLDERSIGNAL and WM_THUMBNAILCREATED.
    bool event(QEvent* event) override;

    // Takes the document's path as the folder path, sets the thumbnail size and takes the folder's
    // space.
    void mfTakeFolder();
    // AddItem of every record of the file collection on both controls, in collection order.
    void mfFillControls();
    // Starts the folder watch, signalling the view's window; without one when it cannot be made.
    void mfStartWatch();
    // The document commands (QRVKMAThumbnailView_operations.cpp): rotation, format change, search,
    // stacking and save as actual; false for any other id.
    bool mfOnOperationCmdMsg(UINT id, Code code, QRVKMACmdUI* ui);
    void OnRotateRight();
    void OnRotateLeft();
    void OnRotate180();
    void OnUpdateRotate(QRVKMACmdUI& ui);
    void OnFormatChange();
    void OnUpdateFormatChange(QRVKMACmdUI& ui);
    void OnSearch();
    void OnUpdateAlways(QRVKMACmdUI& ui);
    void OnStackDocuments();
    void OnUpdateStackDocuments(QRVKMACmdUI& ui);
    void OnUnstackDocument();
    void OnUpdateUnstackDocument(QRVKMACmdUI& ui);
    void OnUnstackCurrentPage();
    void OnUpdateUnstackCurrentPage(QRVKMACmdUI& ui);
    void OnSaveAsActual();
    void OnUpdateSaveAsActual(QRVKMACmdUI& ui);
    // What rotating a record asks first: whether it can turn, and whether its markers go with it.
    enum class RotatePlan
    {
        Skip,
        Turn,
        TurnDroppingMarkers,
    };
    // Shows "%s cannot be rotated." or asks about the markers; changes nothing.
    RotatePlan mfPlanRotation(QRVKDI_T_File& file);
    // Puts the turned file of a record (a combination's current member), written and synced
    // beside it, in place as planned. The file is replaced whole; markers are deleted in the same
    // locked transaction, which commits only once the turned file is in place.
    void mfDoRotation(QRVKDI_T_File& file, RotatePlan plan, ReplacingFile& turned);
    // A thumbnail to store now: made already at size, or (made null) to be made from the file;
    // with dropMarkers, that file record's markers go in the same transaction.
    struct ThumbnailNow
    {
        QRVKDI_T_File* record = nullptr;
        std::unique_ptr<MCMemory> made;
        int32_t size = 0;
        QRVKDI_T_File* dropMarkers = nullptr;
    };
    // Stores the thumbnails, forced: those to be made from their files are made first, outside any
    // transaction (a combination's members inside it); then one update-locked transaction for each
    // run of one folder's records drops the markers asked for and stores the thumbnails, and the
    // view shows what it committed.
    void mfCreateThumbnailsNow(std::vector<ThumbnailNow>& files);
    // Ends a run of files turned and renamed without their folder synced: each folder is synced
    // first, so that no marker goes before its file is durable; then mfCreateThumbnailsNow. A
    // folder that cannot be synced keeps its files' markers, and its error is raised at the end.
    void mfEndTurnedRun(std::vector<ThumbnailNow>& turned);
    // The selected records (unexpanded) as a vector, in selection order.
    std::vector<QRVKDI_T_File*> mfSelectedRecordsOf(BOOL expand);
    // The first virtual combination of the unexpanded selection, or null.
    QRVKDI_T_FileVC* mfFirstSelectedCombination();
    // The first selected combination, checked before its list file is rewritten; nullptr when there
    // is none or its folder cannot be written now.
    QRVKDI_T_FileVC* mfCombinationToUnstack();
    // Starts a thread over files of space (0: each record's own) and keeps it in the thread list.
    void mfStartThread(WORD dirSpace, MCObCollection* files);
    // Repaints the items of a thumbnail announcement.
    void mfOnThumbnailCreated(WORD dirSpace, double key);
    // The records of the selection ids, in selection order.
    std::vector<QRVKDI_T_File*> mfSelectedRecords();

    CQRVKOXIV m_thumbnail;
    CQRVKOXLV m_list;
    QLineEdit* m_pStatusLine = nullptr;
    std::unique_ptr<MCObCollection> m_pFiles;
    CComPtr<IQRVKSFSignal> m_pSignal;
    QRVKDIDirSpacePtr m_pDirSpace;
    // The folder's directory text, the caption's default.
    CString m_strDirText;
    DWORD m_dwCreatorThread = 0;
    int m_nMode = kModeThumbnail;
    // A thumbnail thread and the item identities of its list, in list order.
    struct ThumbnailWork
    {
        std::unique_ptr<QRVKCTCreateThumbnailThread> thread;
        std::vector<std::pair<int32_t, double>> items;
    };
    std::vector<ThumbnailWork> m_threads;
    CString m_strFolderPath;
    bool m_bInitialized = false;
    // By name, the size and date of each recorded document as the last listing gave them: a
    // document written again is told by them.
    struct ListedFacts
    {
        double size = 0;
        double date = 0;
        bool operator==(const ListedFacts&) const = default;
    };
    std::unordered_map<std::string, ListedFacts> m_listedFacts;
    void mfRememberListedFacts();
    // The error of the failing rescan, shown once; the retry of that rescan.
    CString m_strRescanError;
    QTimer* m_pRescanRetry = nullptr;
    // Taken at construction, so the thumbnail threads read a value that never changes.
    HWND m_hWnd = 0;

private:
    class ThumbnailEvents;
    class ListEvents;
    std::unique_ptr<ThumbnailEvents> m_pThumbnailEvents;
    std::unique_ptr<ListEvents> m_pListEvents;
    bool m_bPainted = false;
};
