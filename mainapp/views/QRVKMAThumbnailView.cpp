/*
 * Shows one folder's records in two controls that hold the same items, of which one is visible,
 * and keeps both in step with the database and the disk. The controls know items by an id pair and
 * raise events for names, rows and pictures; the two sink classes pass these to the view, which
 * looks the record up in m_pFiles. A rescan commits its changes and hands the resulting buckets to
 * mfDoDBUpdate, and mfOnNotifyDBUpdate applies such buckets to m_pFiles and both controls.
 * Background threads make the thumbnails and announce them by posted messages. Broadcasts reaching
 * the view on another thread are queued to the creating one.
 */
#include "mainapp/views/QRVKMAThumbnailView.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfExceptionMsg.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/QRVKOXLV/IQRVKOXLV.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "platform/com/ComClassRegistry.h"
#include "platform/win/PostedMessage.h"
#include "platform/win/ThreadSerial.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

// When the first thumbnails of a folder window reached the screen (the start benchmark waits for it).
Q_LOGGING_CATEGORY(lcView, "qrvk.mainapp.view", QtWarningMsg)

// The selection colours of the thumbnail view: the system's highlight, as every list of the
// desktop shows a selection.
constexpr COLORREF kSelectedFrameColor = 0x8000000D;
// The high bit marks the value as an index into the system colours: 0x0D is 13, the highlight, and
// 0x0E is 14, the text on it.
constexpr COLORREF kSelectedNameColor = 0x8000000E;

// The items in collection order; a snapshot, so the caller may change the collection meanwhile.
std::vector<CObject*> itemsOf(MCObCollection& files)
{
    std::vector<CObject*> items;
    items.reserve(static_cast<size_t>(files.mfGetEntry()));
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        items.push_back(it.mfGetObject());
    }
    return items;
}

MCArrayTOBJECT newIdArray(int32_t initial, int32_t grow)
{
    return MCArrayTOBJECT(std::make_unique<MCBigMemory>(0), initial, grow);
}

// Null for a null object and for one of another class. A combination passes as well, being a file
// record itself, so a caller that wants single files has to test asCombination too.
QRVKDI_T_File* asFile(CObject* object)
{
    return object && object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_File)) ? static_cast<QRVKDI_T_File*>(object)
                                                                    : nullptr;
}

QRVKDI_T_FileVC* asCombination(CObject* object)
{
    return object && object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_FileVC)) ? static_cast<QRVKDI_T_FileVC*>(object)
                                                                      : nullptr;
}

// Every file record of files, members of combinations included.
void gatherFileRecords(MCObCollection& files, std::vector<QRVKDI_T_File*>& records)
{
    // The combination is tested first, since asFile would accept it and the list would then hold
    // the combination instead of its members.
    for (CObject* item : itemsOf(files)) {
        if (QRVKDI_T_FileVC* combination = asCombination(item)) {
            if (MCObCollection* members = combination->mfGetT_Files()) {
                gatherFileRecords(*members, records);
            }
        } else if (QRVKDI_T_File* file = asFile(item)) {
            records.push_back(file);
        }
    }
}

// The document's path as the companion programs take it: a combination by its list file.
CString documentPath(QRVKDI_T_File& record)
{
    CString path;
    QRVKDIDirSpace* space = record.mfGetDirSpaceObject();
    if (QRVKDI_T_FileVC* combination = asCombination(&record)) {
        space->mfGetFullPathName(combination->mfVCGetFileName(), path);
    } else {
        space->mfGetFullPathName(record.mfGetPureFileName(), path);
    }
    return path;
}

// An item's identity on both controls: (directory-space id, record key).
using ItemId = std::pair<int32_t, double>;

// Equal ids give equal hashes, and the pair's own comparison settles collisions. The space id goes
// through uint32_t so that a negative one is not sign-extended, and is shifted by one bit before
// it is mixed in: space 3 contributes 6 to the exclusive-or with the key's hash.
struct ItemIdHash
{
    size_t operator()(const ItemId& id) const
    {
        return std::hash<double>()(id.second) ^ (static_cast<size_t>(static_cast<uint32_t>(id.first)) << 1);
    }
};

ItemId itemIdOf(const QRVKDI_T_File& record)
{
    ItemId id{0, 0};
    record.mfGetItemId(id.first, id.second);
    return id;
}

// A broadcast of another thread, carried to the view's own thread.
struct DeferredUpdate
{
    // Travels with the buckets because the selection after an insertion depends on whether this
    // view was the sender.
    double senderId = 0;
    std::shared_ptr<MCObCollection> buckets;
};

} // namespace

// ---- the control events -----------------------------------------------------------------------------

class QRVKMAThumbnailView::ThumbnailEvents : public IQRVKOXIVEvents
{
public:
    // Each handler calls the view under MfCatchLadder, so that a failure while an event is
    // answered is dealt with at this boundary and not inside the control that raised it.
    explicit ThumbnailEvents(QRVKMAThumbnailView& view) : m_view(view) {}

    void GetItemName(int32_t id1, double id2, int32_t showImage, Variant& retval) override
    {
        MfCatchLadder([&] { m_view.OnGetItemName(id1, id2, showImage, retval); });
    }
    void ChangeSelected() override
    {
        MfCatchLadder([&] { m_view.OnChangeSelected(); });
    }
    void ShowContextMenu(int32_t x, int32_t y) override
    {
        // The view has one handler for both controls, so the sink names the one the event came
        // from; ListEvents passes m_list in the same place.
        MfCatchLadder([&] { m_view.OnShowContextMenu(m_view.m_thumbnail, x, y); });
    }
    void EndOfLabelEdit(int32_t id1, double id2, int32_t showImage, const CString& newval,
                        VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnEndOfLabelEdit(m_view.m_thumbnail, id1, id2, showImage, newval, bOk); });
    }
    void BeginDrag(int32_t drEffect) override
    {
        MfCatchLadder([&] { m_view.OnBeginDrag(m_view.m_thumbnail, drEffect); });
    }
    void IsPasteData(const QMimeData* data, int32_t keyState, int32_t& drEffect, int32_t x, int32_t y,
                     VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnIsPasteData(m_view.m_thumbnail, data, keyState, drEffect, x, y, bOk); });
    }
    void IsCopyData(VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnIsCopyData(m_view.m_thumbnail, bOk); });
    }
    void IsDeleteData(VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnIsDeleteData(m_view.m_thumbnail, bOk); });
    }
    void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                      double id2, int32_t showImage) override
    {
        MfCatchLadder([&] { m_view.OnDrawItemIcon(dc, left, top, right, bottom, id1, id2, showImage); });
    }
    void DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1, double id2,
                  int32_t showImage) override
    {
        MfCatchLadder([&] { m_view.OnDrawItem(dc, left, top, right, bottom, id1, id2, showImage); });
    }
    void DrawItemPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                       double id2, int32_t showImage) override
    {
        MfCatchLadder([&] { m_view.OnDrawItemPrint(dc, left, top, right, bottom, id1, id2, showImage); });
    }
    void DrawItemIconPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                           double id2, int32_t showImage) override
    {
        MfCatchLadder([&] { m_view.OnDrawItemIconPrint(dc, left, top, right, bottom, id1, id2, showImage); });
    }
    void OnDrop(const QMimeData* data, int32_t dropEffect, int32_t x, int32_t y,
                VARIANT_BOOL& bRetval) override
    {
        MfCatchLadder([&] { m_view.OnDrop(m_view.m_thumbnail, data, dropEffect, x, y, bRetval); });
    }
    void DblClick() override
    {
        MfCatchLadder([&] { m_view.OnDblClick(m_view.m_thumbnail); });
    }

private:
    QRVKMAThumbnailView& m_view;
};

// The report list's counterpart. It asks for a whole row in one event, GetItemAttr, where the
// thumbnail view asks for the name and the pictures separately.
class QRVKMAThumbnailView::ListEvents : public IQRVKOXLVEvents
{
public:
    explicit ListEvents(QRVKMAThumbnailView& view) : m_view(view) {}

    void GetItemAttr(int32_t id1, double id2, int32_t showImage, Variant& name, int32_t& imageCount,
                     COleDateTime& date, double& size, Variant& tag, Variant& keyword,
                     VARIANT_BOOL& marker) override
    {
        MfCatchLadder([&] {
            m_view.OnGetItemAttr(id1, id2, showImage, name, imageCount, date, size, tag, keyword, marker);
        });
    }
    void BeginDrag(int32_t drEffect) override
    {
        MfCatchLadder([&] { m_view.OnBeginDrag(m_view.m_list, drEffect); });
    }
    void IsCopyData(VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnIsCopyData(m_view.m_list, bOk); });
    }
    void IsPasteData(const QMimeData* data, int32_t keyState, int32_t& drEffect, int32_t x, int32_t y,
                     VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnIsPasteData(m_view.m_list, data, keyState, drEffect, x, y, bOk); });
    }
    void IsDeleteData(VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnIsDeleteData(m_view.m_list, bOk); });
    }
    void OnDrop(const QMimeData* data, int32_t dropEffect, int32_t x, int32_t y, VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnDrop(m_view.m_list, data, dropEffect, x, y, bOk); });
    }
    void EndOfLabelEdit(int32_t id1, double id2, int32_t showImage, const CString& newval,
                        VARIANT_BOOL& bOk) override
    {
        MfCatchLadder([&] { m_view.OnEndOfLabelEdit(m_view.m_list, id1, id2, showImage, newval, bOk); });
    }
    void ShowContextMenu(int32_t x, int32_t y) override
    {
        MfCatchLadder([&] { m_view.OnShowContextMenu(m_view.m_list, x, y); });
    }
    void ColumnClick(int32_t iSubItem, const Variant& param) override
    {
        MfCatchLadder([&] { m_view.OnColumnClick(iSubItem, param); });
    }
    void DblClick() override
    {
        MfCatchLadder([&] { m_view.OnDblClick(m_view.m_list); });
    }

private:
    QRVKMAThumbnailView& m_view;
};

// ---- construction -----------------------------------------------------------------------------------

QRVKMAThumbnailView* QRVKMAThumbnailView::MfCreate(QRVKMADocument* document, QWidget* parent)
{
    return new QRVKDINotifyOf<QRVKMAThumbnailView>(document, parent);
}

// Makes both controls at once, so that items can be added to both and a change of mode merely
// swaps which one is visible. The thread recorded here is the one the controls belong to; each
// broadcast handler that touches them compares its own thread with it first.
QRVKMAThumbnailView::QRVKMAThumbnailView(QRVKMADocument* document, QWidget* parent)
    : QRVKMAView(document, parent), QRVKDINotify(0), m_dwCreatorThread(MfCurrentThreadSerial()),
      m_pThumbnailEvents(std::make_unique<ThumbnailEvents>(*this)),
      m_pListEvents(std::make_unique<ListEvents>(*this))
{
    setObjectName(QStringLiteral("QRVKMAThumbnailView"));
    // Taken once on the view's own thread: the folder watch is bound to it, and thumbnail
    // announcements are posted to it.
    m_hWnd = MfGetWindowHandle(this);
    m_pStatusLine = new QLineEdit(this);
    m_pStatusLine->setObjectName(QString::number(IDC_STATUSLINE));
    m_pStatusLine->setReadOnly(true);
    m_pStatusLine->setFocusPolicy(Qt::NoFocus);

    // A nominal size; resizeEvent gives both controls their real place.
    const CRect start(0, 0, 10, 10);
    if (m_thumbnail.Create(nullptr, WS_CHILD | WS_VISIBLE, start, this, IDC_THUMBNAIL)) {
        if (auto* control = dynamic_cast<IQRVKOXIV*>(m_thumbnail.mfGetControl())) {
            control->SetEventSink(m_pThumbnailEvents.get());
        }
        m_thumbnail.SetSelectedFrameColor(kSelectedFrameColor);
        m_thumbnail.SetSelectedNameColor(kSelectedNameColor);
    }
    // Made without WS_VISIBLE, so the list stays hidden until mfShowMode picks the control to
    // show. If either control cannot be made, its wrapper still answers with fallbacks and the
    // view goes on with the other.
    if (m_list.Create(nullptr, WS_CHILD, start, this, IDC_LIST)) {
        if (auto* control = dynamic_cast<IQRVKOXLV*>(m_list.mfGetControl())) {
            control->SetEventSink(m_pListEvents.get());
        }
    }
}

QRVKMAThumbnailView::~QRVKMAThumbnailView()
{
    // The controls are ended with the widget after this body: they must not call back into it.
    if (auto* control = dynamic_cast<IQRVKOXIV*>(m_thumbnail.mfGetControl())) {
        control->SetEventSink(nullptr);
    }
    if (auto* control = dynamic_cast<IQRVKOXLV*>(m_list.mfGetControl())) {
        control->SetEventSink(nullptr);
    }
    // The threads were given this view and work on its records, so they must have ended before
    // m_pFiles is freed.
    mfEndThreadsAndMessages();
    m_pFiles.reset();
    m_pSignal.Release();
    m_pDirSpace.reset();
}

// ---- loading ----------------------------------------------------------------------------------------

void QRVKMAThumbnailView::OnInitialUpdate()
{
    // Runs once: a repeat would put back the mode stored in the settings and take the focus again.
    if (m_bInitialized) {
        return;
    }
    m_bInitialized = true;
    const CWaitCursor wait;
    mfTakeFolder();
    // Watching first: a file that arrives while the folder is listed brings a rescan once the view
    // is up, where one that arrived after the listing and before the watch would never be seen.
    mfStartWatch();
    if (!m_pFiles) {
        // The new collection becomes m_pFiles only after the commit. If the listing or the commit
        // throws, m_pFiles stays null, and the methods that test it treat the view as one without
        // records.
        auto files = std::make_unique<MCObCollection>();
        {
            QRVKDBTrans trans(m_pDirSpace->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(m_pDirSpace->mfGetId(), *files, 1, 1, 1);
            trans.mfCommitTrans();
        }
        m_pFiles = std::move(files);
        mfRememberListedFacts();
        mfFillControls();
    }
    if (m_threads.empty()) {
        mfStartCreateThumbnailThread(m_pFiles.get(), m_strFolderPath);
    }
    CString mode;
    QRVKEVIF settings;
    // A view without a folder path reads its mode from the Env location folder.
    settings.mfRead(QRVKEVKey::FolderViewMode, "THUMBNAIL", mode,
                    m_strFolderPath.IsEmpty() ? QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)
                                              : m_strFolderPath);
    mfShowMode(mode.CompareNoCase("THUMBNAIL") == 0 ? kModeThumbnail : kModeList, true);

    mfUpdateStatusLine();
}

void QRVKMAThumbnailView::mfStartWatch()
{
    if (m_pSignal) {
        return;
    }
    // A view without a watch still works; it is only not told of changes made outside.
    try {
        CComPtr<IQRVKSFFolder> folder =
            CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CString(CLSID_QRVKSFFolder)));
        // Binding to the view's window handle is what brings the watch's signals to event() as
        // WM_FOLDERSIGNAL.
        if (folder->BindByPath(m_strFolderPath, m_hWnd) == S_OK) {
            CComPtr<IQRVKSFSignal> signal =
                CComPtr<IQRVKSFSignal>::Adopt(MfCreateInstance<IQRVKSFSignal>(CString(CLSID_QRVKSFSignal)));
            // Last writes too: a document written again gets its record's facts and thumbnail anew.
            if (signal->SetNotifySignal(folder.get(), FILE_NOTIFY_CHANGE_FILE_NAME |
                                                          FILE_NOTIFY_CHANGE_LAST_WRITE) == S_OK) {
                // Set only after both calls have answered S_OK, so a non-null m_pSignal means that
                // a watch was set up. mfOnNotifyMessage tests it before it suspends or resumes
                // one.
                m_pSignal = signal;
            }
        }
    } catch (...) {
        m_pSignal.Release();
    }
}

void QRVKMAThumbnailView::mfTakeFolder()
{
    if (QRVKMADocument* document = GetDocument()) {
        m_strFolderPath = document->GetPathName();
    }
    // The path has to be set before this call: without a size name, mfGetThumbnailDisplaySize
    // reads the settings of the folder that mfGetFolderPath returns.
    m_thumbnail.SetThumbnailSize(static_cast<int16_t>(mfGetThumbnailDisplaySize(nullptr)));
    m_pDirSpace = QRVKDIDirSpace::MfGetDirSpace(m_strFolderPath);
    m_pDirSpace->mfGetDir(m_strDirText);
}

// Adds an item for each file record to both controls under the same id pair, so that an event or a
// change from either side leads to the same record. Nothing is cleared first, so it suits controls
// that are still empty.
void QRVKMAThumbnailView::mfFillControls()
{
    if (!m_pFiles) {
        return;
    }
    for (CObject* item : itemsOf(*m_pFiles)) {
        QRVKDI_T_File* record = asFile(item);
        if (!record) {
            continue;
        }
        int32_t id1 = 0;
        double id2 = 0;
        record->mfGetItemId(id1, id2);
        m_thumbnail.AddItem(id1, id2, record->mfGetImageCount(), record->mfGetCurrentImage());
        // The list is given the ids alone; it learns the page count from OnGetItemAttr when it
        // asks for the row.
        m_list.AddItem(id1, id2);
    }
}

// Any mode other than kModeThumbnail shows the list. The mode is stored even when a control could
// not be made, so mfGetCurrentControl then returns a wrapper that answers with its fallbacks.
void QRVKMAThumbnailView::mfShowMode(int mode, bool focus)
{
    QRVKMAILVControlBase& shown = mode == kModeThumbnail ? static_cast<QRVKMAILVControlBase&>(m_thumbnail)
                                                         : static_cast<QRVKMAILVControlBase&>(m_list);
    QRVKMAILVControlBase& hidden = mode == kModeThumbnail ? static_cast<QRVKMAILVControlBase&>(m_list)
                                                          : static_cast<QRVKMAILVControlBase&>(m_thumbnail);
    if (QWidget* widget = hidden.mfGetWidget()) {
        widget->hide();
    }
    m_nMode = mode;
    if (QWidget* widget = shown.mfGetWidget()) {
        widget->show();
        // Focus given to the view from now on goes to the visible control, so callers need not
        // know the mode.
        setFocusProxy(widget);
        if (focus) {
            widget->setFocus(Qt::OtherFocusReason);
        }
    }
}

QRVKDI_T_File* QRVKMAThumbnailView::mfGetItem(int32_t id1, double id2) const
{
    // Null before the records are loaded and for an id that no record has. A control can ask about
    // an item whose record has just gone, so the event handlers test the answer.
    return m_pFiles ? QRVKDI_T_File::MfGetItem(m_pFiles.get(), id1, id2) : nullptr;
}

CString QRVKMAThumbnailView::mfGetFolderPath()
{
    return m_strFolderPath;
}

QRVKMAILVControlBase& QRVKMAThumbnailView::mfGetCurrentControl()
{
    return m_nMode == kModeThumbnail ? static_cast<QRVKMAILVControlBase&>(m_thumbnail)
                                     : static_cast<QRVKMAILVControlBase&>(m_list);
}

QRVKMAILVControlBase& QRVKMAThumbnailView::mfGetOtherControl()
{
    return m_nMode == kModeThumbnail ? static_cast<QRVKMAILVControlBase&>(m_list)
                                     : static_cast<QRVKMAILVControlBase&>(m_thumbnail);
}

// Turns a size name into pixels. An empty or null name is replaced by the folder's setting, and if
// that is empty too by the program's setting, which defaults to Medium; the pixels then come from
// the program's settings. With nothing configured the path is empty, empty, Medium, "130", and the
// result is 130. A name other than Small, Medium or Large gives 0. OnInitialUpdate and
// mfTakeFolder narrow the result to 16 bits, so a configured value has to fit.
int32_t QRVKMAThumbnailView::mfGetThumbnailDisplaySize(const char* name)
{
    CString size(name ? name : "");
    QRVKEVIF settings;
    if (size.IsEmpty()) {
        const CString folder = mfGetFolderPath();
        settings.mfRead(QRVKEVKey::ThumbnailViewSize, "", size,
                        folder.IsEmpty() ? QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)
                                         : folder);
    }
    const CString program = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
    if (size.IsEmpty()) {
        settings.mfRead(QRVKEVKey::ThumbnailDisplaySizeIni, "Medium", size, program);
    }
    CString pixels;
    if (size.CompareNoCase("Small") == 0) {
        settings.mfRead(QRVKEVKey::ThumbnailDisplaySizeSmall, "66", pixels, program);
    } else if (size.CompareNoCase("Medium") == 0) {
        settings.mfRead(QRVKEVKey::ThumbnailDisplaySizeMedium, "130", pixels, program);
    } else if (size.CompareNoCase("Large") == 0) {
        settings.mfRead(QRVKEVKey::ThumbnailDisplaySizeLarge, "194", pixels, program);
    } else {
        return 0;
    }
    // Text that does not start with a number gives 0, like an unknown size name.
    return static_cast<int32_t>(std::strtol(pixels.GetString(), nullptr, 10));
}

// ---- layout and messages ----------------------------------------------------------------------------

void QRVKMAThumbnailView::resizeEvent(QResizeEvent* event)
{
    QRVKMAView::resizeEvent(event);
    const int width = event->size().width();
    const int height = event->size().height();
    // The status line is one line of text high, its frame outside the view's sides.
    const int line = m_pStatusLine->sizeHint().height();
    // The line takes its height from the bottom and the controls get the rest: at a height of 400
    // with a line of 20 it starts at 380 and the controls are 380 high. At a height of 10 the rest
    // would be -10, which the maximum below turns into 0. Both controls are placed, the hidden one
    // too, so that a change of mode needs no new layout.
    m_pStatusLine->setGeometry(0, height - line, width, line);
    const QRect controls(0, 0, width, std::max(0, height - line));
    for (QRVKMAILVControlBase* control :
         {static_cast<QRVKMAILVControlBase*>(&m_thumbnail), static_cast<QRVKMAILVControlBase*>(&m_list)}) {
        if (QWidget* widget = control->mfGetWidget()) {
            widget->setGeometry(controls);
        }
    }
}

bool QRVKMAThumbnailView::event(QEvent* event)
{
    if (PostedMessage<QRVKSFFolderSignalMessage>::From(event, WM_FOLDERSIGNAL)) {
        // This call catches and reports its own failures, so it needs no MfCatchLadder around it
        // as the thumbnail message below does.
        mfRescanFolderRetrying();
        return true;
    }
    if (const auto* created = PostedMessage<ThumbnailCreated>::From(event, WM_THUMBNAILCREATED)) {
        MfCatchLadder([&] { mfOnThumbnailCreated(created->dirSpace, created->key); });
        return true;
    }
    return QRVKMAView::event(event);
}

void QRVKMAThumbnailView::mfSetIdleMessage()
{
    auto* window = qobject_cast<QMainWindow*>(MfGetMainWindow());
    if (!window) {
        return;
    }
    QPointer<QMainWindow> target(window);
    // Put off to the next turn of the event loop, because this is called while a control is still
    // asking for a name or a row. The window is the timer's context, so the call is dropped if the
    // window is destroyed first.
    QTimer::singleShot(0, window, [target] {
        if (target && target->statusBar()) {
            target->statusBar()->clearMessage();
        }
    });
}

// ---- rescan and broadcasts --------------------------------------------------------------------------

void QRVKMAThumbnailView::mfRememberListedFacts()
{
    std::vector<QRVKDI_T_File*> records;
    gatherFileRecords(*m_pFiles, records);
    m_listedFacts.clear();
    m_listedFacts.reserve(records.size());
    // The folder's listing at the opening gave them (no look at the disk here).
    for (QRVKDI_T_File* file : records) {
        // These facts are the baseline for the first rescan. A record whose attributes are not
        // loaded is left out; the rescan then has nothing to compare it with, counts it as
        // unchanged and merely notes its facts for the next time.
        if (file->m_bFileAttrLoaded) {
            m_listedFacts[file->mfGetFileName().str()] =
                ListedFacts{file->m_dblFileSize, file->m_dblFileDate};
        }
    }
}

void QRVKMAThumbnailView::mfRescanFolderRetrying()
{
    if (!m_pRescanRetry) {
        m_pRescanRetry = new QTimer(this);
        m_pRescanRetry->setSingleShot(true);
        connect(m_pRescanRetry, &QTimer::timeout, this, [this] { mfRescanFolderRetrying(); });
    }
    // A signal that arrives while a retry is waiting does the work now, and stopping the timer
    // keeps the retry from repeating it.
    m_pRescanRetry->stop();
    const CString error = MfCatchToText([&] { mfRescanFolder(); });
    if (error.IsEmpty()) {
        m_strRescanError.Empty();
        return;
    }
    // The documents that got no record wait for the next try: nothing else in the folder may
    // change to bring one about.
    m_pRescanRetry->start(kRescanRetryMs);
    // The same error is reported once, however often the retries meet it. A rescan that succeeds
    // clears the text, so the same failure is reported again if it comes back later.
    if (error != m_strRescanError) {
        m_strRescanError = error;
        MfExceptionHandler(MCException_UserError(error));
    }
}

// Compares the folder's listing with the records in three ways: a record whose file is gone is
// deleted, one whose size or date differs from the last listing is reset, and a listed name
// without a record gets one. The database work is one transaction, and the deletions and additions
// reach m_pFiles and the controls through its buckets after the commit. Returns 0 when there is
// nothing to compare or the folder cannot be used; other failures are thrown, which is what
// mfRescanFolderRetrying waits for.
int QRVKMAThumbnailView::mfRescanFolder()
{
    if (!m_pDirSpace || !m_pFiles) {
        return 0;
    }
    if (m_pDirSpace->mfGetId() != 0 && !MfCheckFolderUsable(m_pDirSpace, 0)) {
        return 0;
    }
    QRVKDBTrans trans(m_pDirSpace->mfGetConnection());
    // Signals queued until now are covered by this rescan; later ones bring another.
    MfRemovePostedMessages(m_hWnd, WM_FOLDERSIGNAL);
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);

    MCArrayTCHARPATH listing(std::make_unique<MCBigMemory>(0), 1000, 100);
    // Names that are there but whose attributes could not be read: neither gone nor new.
    std::vector<CString> unreadable;
    m_pDirSpace->mfFindFile("*", listing, 0, nullptr, nullptr, &unreadable);
    // By name, what the listing says of each file that has no record yet: its place in the listing.
    std::unordered_map<std::string, int32_t> unknown;
    unknown.reserve(static_cast<size_t>(listing.mfGetEntry()));
    for (int32_t i = 0; i < listing.mfGetEntry(); ++i) {
        // The map starts with the whole listing and each record strikes out its own name, so what
        // remains is new. With a, b and c listed and records for a, b and d, the names a and b are
        // struck out, d is deleted and c gets a record.
        unknown.emplace(listing[i].szPath, i);
    }
    std::unordered_set<std::string> unread;
    for (const CString& name : unreadable) {
        unread.insert(name.str());
    }

    std::vector<QRVKDI_T_File*> records;
    gatherFileRecords(*m_pFiles, records);
    std::unordered_map<std::string, ListedFacts> listedNow;
    listedNow.reserve(records.size());
    // A document written again since its record learnt its size and date (a writer the intake or
    // the user could not see finishing it): its facts, pages and thumbnail are made again.
    std::unordered_set<const QRVKDI_T_File*> rewritten;
    for (QRVKDI_T_File* file : records) {
        const std::string name = file->mfGetFileName().str();
        const auto listed = unknown.find(name);
        if (listed == unknown.end()) {
            // A name that could not be read keeps its record, but its facts drop out of the
            // baseline. The next listing that can read it therefore sets them anew without taking
            // the file for a rewritten one.
            if (unread.count(name) == 0) {
                file->mfDoDeleteAllSQL();
            }
            continue;
        }
        // The entry is copied before the erase below, which makes the iterator invalid.
        const TCHARPATH entry = listing[listed->second];
        unknown.erase(listed);
        // Against what the last listing said of it (a record forgets its own facts with its caches).
        const ListedFacts facts{entry.dSize, entry.dTime};
        const auto was = m_listedFacts.find(name);
        if (was != m_listedFacts.end() && !(was->second == facts)) {
            // Unloading comes first because it also drops the size and date the record holds; the
            // new ones would be lost if they were set before it. The page count goes back to 0 and
            // is settled again by mfIsImageDataFile after the commit.
            file->mfUnloadLinkDatas();
            file->m_nImagePages = 0;
            file->mfSetFileAttr(entry.dSize, entry.dTime, entry.dwAttributes);
            rewritten.insert(file);
        }
        listedNow[name] = facts;
    }
    std::unordered_set<double> found;
    // Walks the listing and not the map, whose order is arbitrary, so that new records are made in
    // the order of the listing.
    for (int32_t i = 0; i < listing.mfGetEntry(); ++i) {
        const TCHARPATH entry = listing[i];
        if (unknown.count(entry.szPath) == 0) {
            continue;
        }
        // A temporary record that serves to write or load the row. Only its key is kept, by which
        // the loop after the commit finds the record that has joined m_pFiles.
        QRVKDI_T_File fresh(m_pDirSpace->mfGetId());
        fresh.mfSetFileName(entry.szPath);
        fresh.mfDoCreateOrLoadFileInfoSQL();
        found.insert(fresh.mfGetPrimaryKey());
        listedNow[entry.szPath] = ListedFacts{entry.dSize, entry.dTime};
    }
    const std::shared_ptr<MCObCollection> buckets = trans.mfCommitTrans();
    // Only a rescan that went through is what the next one compares with.
    m_listedFacts = std::move(listedNow);
    // Has to come before the loop below, which looks for the new records in m_pFiles.
    mfDoDBUpdate(buckets.get());

    // A page that arrives while its folder is open is shown with its thumbnail, not only at the
    // folder's next opening; so is one written again.
    if (!found.empty() || !rewritten.empty()) {
        MCObCollection arrived;
        // The collection only borrows records that m_pFiles owns; with automatic deletion on,
        // leaving this block would free them.
        arrived.mfSetAutoDelete(0);

        for (CObject* item : itemsOf(*m_pFiles)) {
            QRVKDI_T_File* record = asFile(item);
            if (!record || asCombination(record)) {
                continue;
            }
            if (rewritten.count(record) != 0) {
                const int32_t id1 = m_pDirSpace->mfGetId();
                const double id2 = record->mfGetPrimaryKey();
                // Settles the page count before both controls are given it.
                record->mfIsImageDataFile();
                m_thumbnail.SetItemPropertys(id1, id2, record->mfGetImageCount(),
                                             record->mfGetCurrentImage());
                m_list.SetItemPropertys(id1, id2, record->mfGetImageCount(), record->mfGetCurrentImage());
                m_thumbnail.RefreshItem(id1, id2);
                m_list.RefreshItem(id1, id2);
            }
            if (found.count(record->mfGetPrimaryKey()) != 0 || rewritten.count(record) != 0) {
                arrived.mfAdd(record);
            }
        }
        mfCreateThumbnailsInBackground(&arrived);
    }
    return 1;
}

void QRVKMAThumbnailView::mfOnNotifyDBUpdate(double senderId, DWORD, MCObCollection* buckets)
{
    if (!buckets) {
        return;
    }
    if (MfCurrentThreadSerial() != m_dwCreatorThread) {
        // The controls live on the view's thread: a copy of the buckets goes there.
        DeferredUpdate update{senderId, std::shared_ptr<MCObCollection>(buckets->mfClone().release())};
        // The sender may free its collection as soon as this call returns, hence the clone; it is
        // held by a shared pointer because the queued function is copyable and must not copy the
        // records with it. The queued call passes the thread test above since it runs on the
        // creator's thread, and it is dropped if the view is destroyed before its turn.
        QMetaObject::invokeMethod(
            this,
            [this, update] { mfOnNotifyDBUpdate(update.senderId, m_dwCreatorThread, update.buckets.get()); },
            Qt::QueuedConnection);
        return;
    }
    MfCatchLadder([&] {
        if (!m_pFiles) {
            return;
        }
        MCArrayTOBJECT changes = newIdArray(100, 10);
        // First brings m_pFiles up to date and lists in changes what happened to it; the controls
        // then follow that list. A zero answer leaves them untouched. A view without a directory
        // space, such as the search window, passes 0.
        if (!QRVKDI_T_File::MfMainteT_FILECollection(m_pDirSpace ? m_pDirSpace->mfGetId() : 0, m_pFiles.get(),
                                                     buckets, changes)) {
            return;
        }
        std::vector<TOBJECT> inserted;
        for (int32_t i = 0; i < changes.mfGetEntry(); ++i) {
            const TOBJECT change = changes[i];
            const CRuntimeClass* cls = change.runtimeClass();
            // Compared exactly, not by ancestry: a change of another class has no item in the
            // controls.
            if (cls != RUNTIME_CLASS(QRVKDI_T_File) && cls != RUNTIME_CLASS(QRVKDI_T_FileVC)) {
                continue;
            }
            const int32_t id1 = change.wSpaceId;
            const double id2 = change.dKey;
            QRVKDI_T_File* record = mfGetItem(id1, id2);
            // Kind 3 removes an item, 2 adds one and 1 updates one. Removal works from the ids
            // alone, because the record may already have left m_pFiles; an addition without a
            // record is passed over, since the item could be neither named nor drawn.
            switch (change.nKind) {
            case 3:
                m_thumbnail.DeleteItem(id1, id2);
                m_list.DeleteItem(id1, id2);
                break;
            case 2:
                if (record) {
                    // Settles the page count the item shows.
                    record->mfIsImageDataFile();
                    m_thumbnail.AddItem(id1, id2, record->mfGetImageCount(), 1);
                    m_list.AddItem(id1, id2);
                    inserted.push_back(change);
                }
                break;
            case 1:
                if (record) {
                    m_thumbnail.SetItemPropertys(id1, id2, record->mfGetImageCount(),
                                                 record->mfGetCurrentImage());
                    m_list.SetItemPropertys(id1, id2, record->mfGetImageCount(), record->mfGetCurrentImage());
                }
                m_thumbnail.RefreshItem(id1, id2);
                m_list.RefreshItem(id1, id2);
                break;
            default:
                break;
            }
        }
        // Only the view that made the change selects what it added.
        if (!inserted.empty() && senderId == mfGetNotifyId()) {
            QRVKMAILVControlBase& current = mfGetCurrentControl();
            QRVKMAILVControlBase& other = mfGetOtherControl();
            // Both controls get the same selection, so that it survives a change of mode. The old
            // one is cleared first, as SelectItem is called once for each added item and they are
            // to end up selected together.
            current.SelectAll(VARIANT_FALSE);
            other.SelectAll(VARIANT_FALSE);
            for (const TOBJECT& change : inserted) {
                current.SelectItem(change.wSpaceId, change.dKey, VARIANT_TRUE);
                other.SelectItem(change.wSpaceId, change.dKey, VARIANT_TRUE);
            }
            current.EnsureVisible(inserted.front().wSpaceId, inserted.front().dKey);
            other.EnsureVisible(inserted.front().wSpaceId, inserted.front().dKey);
        }
        // Comes last, when the number of records and the selection it reports are final.
        mfUpdateStatusLine();
    });
}

void QRVKMAThumbnailView::mfOnNotifyMessage(double senderId, DWORD, DWORD code, const char* text)
{
    if (MfCurrentThreadSerial() != m_dwCreatorThread) {
        // The caller's text need not outlive this call, so the queued function carries its own
        // copy; null becomes an empty text.
        const CString copy(text ? text : "");
        QMetaObject::invokeMethod(
            this,
            [this, senderId, code, copy] { mfOnNotifyMessage(senderId, m_dwCreatorThread, code, copy); },
            Qt::QueuedConnection);
        return;
    }
    MfCatchLadder([&] {
        const CString given(text ? text : "");
        if (code == 1) {
            CString caption;
            caption.Format(MfMALoadString(IDS_CREATETHUMBNAIL_CAPTION).str(),
                           given.IsEmpty() ? m_strDirText : given);
            if (CChildFrame* frame = GetParentFrame()) {
                frame->setWindowTitle(caption.ToQString());
            }
            return;
        }
        // Codes 2 and 3 suspend and resume the watch of the folders named in the text, a list of
        // directory-space ids parted by colons. For a view whose id is 7, the text "12:7" with
        // code 2 splits into 12 and 7, and the second match suspends its watch; "17" does not
        // match, since whole items are compared. The view that sent the message does not act on
        // it.
        if ((code != 2 && code != 3) || senderId == mfGetNotifyId() || !m_pSignal || !m_pDirSpace) {
            return;
        }
        const QString own = QString::number(m_pDirSpace->mfGetId());
        for (const QString& item : given.ToQString().split(QLatin1Char(':'))) {
            const QString id = item.trimmed();
            if (!id.isEmpty() && id.compare(own, Qt::CaseInsensitive) == 0) {
                m_pSignal->Suspend(code == 2 ? 1 : 0);
                return;
            }
        }
    });
}

void QRVKMAThumbnailView::mfOnNotifyRefreshWindow(double, DWORD)
{
    if (MfCurrentThreadSerial() != m_dwCreatorThread) {
        QMetaObject::invokeMethod(
            this, [this] { mfOnNotifyRefreshWindow(0, m_dwCreatorThread); }, Qt::QueuedConnection);
        return;
    }
    MfCatchLadder([&] {
        const CWaitCursor wait;
        // The order matters: the rescan settles which records there are, their cached data is then
        // dropped, and the repaint makes the controls ask for it again. A rescan that throws ends
        // the refresh here and starts no retry timer. In the search window the rescan does
        // nothing, and the other steps still run.
        mfRescanFolder();
        QRVKDI_T_File::MfRefreshLinkDatas(m_pFiles.get());
        m_thumbnail.Refresh();
        m_list.Refresh();
    });
}

// ---- thumbnails -------------------------------------------------------------------------------------

void QRVKMAThumbnailView::mfOnNotifyCreateBackgroundThumbnail(double, DWORD, WORD dirSpace, double fileKey)
{
    try {
        // Only posts the ids. Finding the record and repainting touch m_pFiles and the controls,
        // so mfOnThumbnailCreated does that when the view's own thread takes the message.
        MfPostMessage(m_hWnd, WM_THUMBNAILCREATED, ThumbnailCreated{dirSpace, fileKey});
    } catch (...) {
        // An announcement is only a repaint; losing one must not disturb the thread.
    }
}

void QRVKMAThumbnailView::mfOnThumbnailCreated(WORD dirSpace, double key)
{
    if (!m_pFiles) {
        return;
    }
    // The loop does not stop at the first match: each record decides for itself whether the new
    // thumbnail concerns it, and more than one item may have to repaint.
    for (CObject* item : itemsOf(*m_pFiles)) {
        QRVKDI_T_File* record = asFile(item);
        if (!record || !record->mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(dirSpace, key)) {
            continue;
        }
        QRVKDBConnection* connection = record->mfGetDirSpaceObject()->mfGetConnection();
        // Inside a transaction the new row is not to be read yet; the item keeps its old picture.
        if (connection->mfInTrans()) {
            continue;
        }
        connection->mfReOpen();
        int32_t id1 = 0;
        double id2 = 0;
        record->mfGetItemId(id1, id2);
        mfGetCurrentControl().RefreshItem(id1, id2);
        mfGetOtherControl().RefreshItem(id1, id2);
    }
}

void QRVKMAThumbnailView::mfStartCreateThumbnailThread(MCObCollection* files, const CString& folder)
{
    if (!files || files->mfGetEntry() == 0) {
        return;
    }
    // Read without a default: a folder whose settings lack the key makes no thumbnails by itself.
    CString autoCreate;
    QRVKEVIF settings;
    settings.mfRead(QRVKEVKey::AutoCreate, autoCreate, folder);
    // Case is ignored, so "true" starts a thread, while an empty value or "1" does not.
    if (autoCreate.CompareNoCase("TRUE") != 0) {
        return;
    }
    mfStartThread(m_pDirSpace ? m_pDirSpace->mfGetId() : 0, files);
}

void QRVKMAThumbnailView::mfStartThread(WORD dirSpace, MCObCollection* files)
{
    ThumbnailWork work;
    if (files) {
        work.items.reserve(static_cast<size_t>(files->mfGetEntry()));
        for (CObject* item : itemsOf(*files)) {
            // An object that is no file record still takes a place, with the id -1, so that
            // position i here is the i-th object of the collection given to the thread.
            // mfCreateThumbnailsInBackground relies on this when it compares positions with the
            // number of items begun.
            int32_t id1 = -1;
            double id2 = 0;
            if (QRVKDI_T_File* record = asFile(item)) {
                record->mfGetItemId(id1, id2);
            }
            work.items.emplace_back(id1, id2);
        }
    }
    work.thread = std::make_unique<QRVKCTCreateThumbnailThread>(dirSpace, 0, this,
                                                                QRVKCTCreateThumbnailThread::kIdlePriority);
    // The thread gets its collection before it starts. Its entry in m_threads is what the methods
    // that end threads or wait for them go by.
    work.thread->mfSetT_FileCollection(files);
    work.thread->CreateThread();
    m_threads.push_back(std::move(work));
}

void QRVKMAThumbnailView::mfCreateThumbnailsInBackground(MCObCollection* files)
{
    // Finished threads are dropped here, so the search below meets running ones and the list does
    // not grow with each rescan.
    std::erase_if(m_threads, [](const ThumbnailWork& work) { return !work.thread->IsRunning(); });
    if (!files || files->mfGetEntry() == 0) {
        return;
    }
    std::unordered_set<ItemId, ItemIdHash> wanted;
    for (CObject* item : itemsOf(*files)) {
        if (QRVKDI_T_File* record = asFile(item)) {
            wanted.insert(itemIdOf(*record));
        }
    }
    // What a running thread has not begun yet it reads as the file is then: it is left to it.
    for (const ThumbnailWork& work : m_threads) {
        // Positions from the begun count onwards are still to come. If a thread holds A, B and C
        // and has begun 1, then B and C are left to it, while A is made again because its file may
        // have changed since the thread read it. The maximum keeps a negative count from becoming
        // a huge position in the cast.
        const size_t begun = static_cast<size_t>(std::max(0, work.thread->mfGetBegunCount()));
        for (size_t i = begun; i < work.items.size() && !wanted.empty(); ++i) {
            wanted.erase(work.items[i]);
        }
    }
    MCObCollection rest;
    rest.mfSetAutoDelete(0);
    for (CObject* item : itemsOf(*files)) {
        QRVKDI_T_File* record = asFile(item);
        // Erasing as it goes keeps the order of files and takes a record that is listed twice only
        // once.
        if (record && wanted.erase(itemIdOf(*record)) != 0) {
            rest.mfAdd(record);
        }
    }
    // Goes through the virtual method, so a folder without AutoCreate makes nothing here either,
    // and an empty rest starts no thread.
    mfStartCreateThumbnailThread(&rest, m_strFolderPath);
}

void QRVKMAThumbnailView::mfCreateThumbnailNow(MCObCollection* files)
{
    if (!files) {
        return;
    }
    std::vector<ThumbnailNow> now;
    for (CObject* item : itemsOf(*files)) {
        if (QRVKDI_T_File* record = asFile(item)) {
            now.push_back({record, nullptr, 0});
        }
    }
    mfCreateThumbnailsNow(now);
}

// Works in two passes. The first makes the missing pictures of single files without any lock; the
// second stores them, one transaction for each run of files in the same folder, and sends out that
// run's changes before the next begins. If a later run fails, the earlier ones are therefore
// already stored and shown.
void QRVKMAThumbnailView::mfCreateThumbnailsNow(std::vector<ThumbnailNow>& files)
{
    QRVKCTCreateThumbnailThread tool(0, 0, this, QRVKCTCreateThumbnailThread::kIdlePriority);
    // Made before the lock is taken: another writer of the folder waits for it only while they are
    // stored. A combination's members are made inside, by the thumbnail thread's own walk of them.
    std::map<WORD, int32_t> sizes;
    for (ThumbnailNow& file : files) {
        // A picture the caller brought along is kept with its size, and a combination is left to
        // the second pass.
        if (file.made || dynamic_cast<QRVKDI_T_FileVC*>(file.record)) {
            continue;
        }
        const WORD space = file.record->mfGetDirSpace();
        // The folder's thumbnail size is looked up once for each directory space, however many of
        // its files are in the list.
        if (!sizes.count(space)) {
            CString folder;
            file.record->mfGetDirSpaceObject()->mfGetDir(folder);
            sizes[space] = QRVKCTCreateThumbnailThread::MfGetFolderThumbnailSize(folder);
        }
        file.size = sizes[space];
        tool.mfSetThumbnailSize(file.size);
        auto block = std::make_unique<MCBigMemory>(QRVKDI_T_Blob::kBlobHeap);
        CString text;
        // A file that gives no thumbnail keeps the one it has, as in the background.
        if (tool.mfCreateThumbnail(file.record->mfGetFullPath(), *block, text) ==
            QRVKCTCreateThumbnailThread::kDone) {
            file.made = std::move(block);
        }
    }
    // Each turn takes the longest run of neighbours in one directory space. Files in the spaces 4,
    // 4, 9, 4 give the runs 0 to 2, 2 to 3 and 3 to 4, the end excluded, so three transactions.
    // The first file of a run matches itself, so end moves on by at least one and the loop
    // finishes.
    for (size_t first = 0, end = 0; first < files.size(); first = end) {
        const WORD space = files[first].record->mfGetDirSpace();
        for (end = first; end < files.size() && files[end].record->mfGetDirSpace() == space; ++end) {
        }
        QRVKDBTrans trans(files[first].record->mfGetDirSpaceObject()->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        for (size_t i = first; i < end; ++i) {
            if (files[i].dropMarkers) {
                MCObCollection none;
                // Emptying the markers shares the transaction with the new picture, so that both
                // are stored or neither is.
                files[i].dropMarkers->mfDoUpdateMarkersSQL(&none, -1);
            }
            if (files[i].made) {
                tool.mfDoSetT_FileThumbnailSQL(files[i].record, *files[i].made, files[i].size);
            } else if (dynamic_cast<QRVKDI_T_FileVC*>(files[i].record)) {
                CString errors;
                tool.mfDoCreateT_FileThumbnailSQL(files[i].record, errors, 1);
            }
        }
        const std::shared_ptr<MCObCollection> buckets = trans.mfCommitTrans();
        // The cached markers are dropped after the commit; if it fails, the cache still agrees
        // with what the database holds.
        for (size_t i = first; i < end; ++i) {
            if (files[i].dropMarkers) {
                files[i].dropMarkers->mfUnloadLinkDatas();
            }
        }
        mfDoDBUpdate(buckets.get());
    }
}

void QRVKMAThumbnailView::mfEndCreateThumbnailThreads()
{
    // Every thread is asked first, so the waits overlap.
    for (const ThumbnailWork& work : m_threads) {
        work.thread->mfForceEnd();
    }
    for (const ThumbnailWork& work : m_threads) {
        work.thread->WaitForEnd();
    }
    // The thread objects are destroyed only now that each of them has been waited for.
    m_threads.clear();
}

void QRVKMAThumbnailView::mfEndThreadsAndMessages()
{
    mfEndCreateThumbnailThreads();
    // Comes after the threads have ended, because one still running could post another message
    // behind the removal.
    MfRemovePostedMessages(m_hWnd, WM_THUMBNAILCREATED);
}

BOOL QRVKMAThumbnailView::mfIsReadyToClose()
{
    bool idle = true;
    // Asks and looks but does not wait: the caller gets 0 while a thread is still running and can
    // try again later. The loop goes on after finding a running thread, so that all of them are
    // asked to end.
    for (const ThumbnailWork& work : m_threads) {
        work.thread->mfForceEnd();
        idle = idle && !work.thread->IsRunning();
    }
    return idle ? 1 : 0;
}

// ---- selection, status line, companion programs -----------------------------------------------------

void QRVKMAThumbnailView::mfGetSelectedsList(MCArrayTOBJECT& ids)
{
    mfGetCurrentControl().GetSelectedsList(&ids);
}

std::vector<QRVKDI_T_File*> QRVKMAThumbnailView::mfSelectedRecords()
{
    MCArrayTOBJECT ids = newIdArray(100, 10);
    mfGetSelectedsList(ids);
    std::vector<QRVKDI_T_File*> records;
    for (int32_t i = 0; i < ids.mfGetEntry(); ++i) {
        const TOBJECT id = ids[i];
        // An id without a record is passed over, so the result can be shorter than the control's
        // selection.
        if (QRVKDI_T_File* record = mfGetItem(id.wSpaceId, id.dKey)) {
            records.push_back(record);
        }
    }
    return records;
}

BOOL QRVKMAThumbnailView::mfGetSelectedT_FileCollection(MCObCollection& out, BOOL expand)
{
    // The collection only lists records owned elsewhere, so it must not delete them when the
    // caller lets it go.
    out.mfSetAutoDelete(0);
    for (QRVKDI_T_File* record : mfSelectedRecords()) {
        QRVKDI_T_FileVC* combination = asCombination(record);
        // With expand, a combination is replaced by its members and does not appear itself; one
        // without a member collection adds nothing.
        if (expand && combination) {
            if (MCObCollection* members = combination->mfGetT_Files()) {
                for (CObject* member : itemsOf(*members)) {
                    out.mfAdd(member);
                }
            }
            continue;
        }
        out.mfAdd(record);
    }
    return 1;
}

void QRVKMAThumbnailView::mfUpdateStatusLine()
{
    if (!m_pStatusLine) {
        return;
    }
    // One selected item shows its full path, several show their number, and none shows the number
    // of records, which is 0 before they are loaded. A missing control answers 0 and so also leads
    // to the number of records.
    const int32_t selected = mfGetCurrentControl().GetSelectedCount();
    CString text;
    if (selected == 1) {
        MCObCollection records;
        if (!mfGetSelectedT_FileCollection(records, 0)) {
            return;
        }
        for (CObject* item : itemsOf(records)) {
            if (QRVKDI_T_File* record = asFile(item)) {
                // A stack is named by the page it shows, as its item is: its list file is the
                // program's own and means nothing to the user.
                record->mfGetDirSpaceObject()->mfGetFullPathName(record->mfGetPureFileName(), text);
                break;
            }
        }
    } else if (selected > 1) {
        text.Format(MfMALoadString(IDS_OBJECTS_SELECTED).str(), selected);
    } else {
        text.Format(MfMALoadString(IDS_OBJECTS).str(), m_pFiles ? m_pFiles->mfGetEntry() : 0);
    }
    const QString shown = text.ToQString();
    // Unchanged text is not set again, which spares the line a repaint when many changes arrive in
    // a row.
    if (m_pStatusLine->text() != shown) {
        m_pStatusLine->setText(shown);
    }
}

void QRVKMAThumbnailView::mfStartCompanionProgram(int stringId)
{
    MCArrayTOBJECT ids = newIdArray(100, 10);
    mfGetSelectedsList(ids);
    // Only the first selected record is passed on. With nothing selected the program still starts,
    // with an empty path, the number 1 and no folder to start in.
    QRVKDI_T_File* record = ids.mfGetEntry() > 0 ? mfGetItem(ids[0].wSpaceId, ids[0].dKey) : nullptr;
    CString path;
    CString folder;
    int32_t number = 1;
    if (record) {
        path = documentPath(*record);
        record->mfGetDirSpaceObject()->mfGetDir(folder);
        number = record->mfGetCurrentImage();
    }
    // An argument vector: no name, however it is spelt, becomes a further argument.
    const QStringList args{path.ToQString(), QString::number(number)};
    QString error;
    if (!QRVKMALauncher::Current().StartDetachedIn(MfGetProgramFilePath(stringId).ToQString(), args,
                                                   folder.ToQString(), error)) {
        MfSetLastError(0, CString::FromQString(error));
        MfShowLastErrorBox();
    }
}

// ---- operations on the records ----------------------------------------------------------------------

BOOL QRVKMAThumbnailView::mfIsIncludeImageFile(MCObCollection& files)
{
    for (CObject* item : itemsOf(files)) {
        QRVKDI_T_File* record = asFile(item);
        // A combination's name is its current member's, the page a rotation turns.
        if (record && QRVKEVIF::MfIsImageFile(record->mfGetFileName())) {
            return 1;
        }
    }
    return 0;
}

void QRVKMAThumbnailView::mfUnstackItem(QRVKDI_T_FileVC* combination)
{
    if (!combination || !m_pFiles) {
        return;
    }
    // The folder of each member is checked before anything is changed, so a refusal leaves the
    // combination and both controls whole.
    if (MCObCollection* members = combination->mfGetT_Files()) {
        const std::unique_ptr<MCObCollection> copy = members->mfClone();
        for (CObject* item : itemsOf(*copy)) {
            QRVKDI_T_File* member = asFile(item);
            if (member && !MfCheckFolderUsable(member->mfGetDirSpaceObject(), 1)) {
                return;
            }
        }
    }
    MCObCollection taken;
    // The members live on in m_pFiles, so this passing list must not delete them.
    taken.mfSetAutoDelete(0);
    combination->mfRemoveAll(taken);
    int32_t vcId1 = 0;
    double vcId2 = 0;
    combination->mfGetItemId(vcId1, vcId2);
    std::vector<CObject*> members = itemsOf(taken);
    // Goes from the last member to the first because each one is inserted directly after the
    // combination. For A, B and C the controls show VC C, then VC B C, then VC A B C, which is the
    // members' own order.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        QRVKDI_T_File* member = asFile(*it);
        if (!member) {
            continue;
        }
        int32_t id1 = 0;
        double id2 = 0;
        member->mfGetItemId(id1, id2);
        mfGetCurrentControl().AddItemAfter(id1, id2, 1, 1, vcId1, vcId2);
        mfGetOtherControl().AddItemAfter(id1, id2, 1, 1, vcId1, vcId2);
        // The record joins m_pFiles before its item is selected, so that a lookup by its id during
        // the selection finds it.
        m_pFiles->mfAdd(member);
        mfGetCurrentControl().SelectItem(id1, id2, VARIANT_TRUE);
        mfGetOtherControl().SelectItem(id1, id2, VARIANT_TRUE);
    }
    // The combination's item stays until now because it marks the place for the insertions above.
    // Its record goes last, once neither control has an item for it.
    mfGetCurrentControl().DeleteItem(vcId1, vcId2);
    mfGetOtherControl().DeleteItem(vcId1, vcId2);
    m_pFiles->mfRemove(combination, 1);
}

// ---- painting and naming ----------------------------------------------------------------------------

void QRVKMAThumbnailView::OnGetItemName(int32_t id1, double id2, int32_t showImage, Variant& result)
{
    if (QRVKDI_T_File* record = mfGetItem(id1, id2)) {
        // The page is set before the name is asked for, because a combination is named by its
        // current member. Without a record the result stays as the control passed it.
        record->mfSetCurrentImage(showImage);
        result = Variant::FromBstr(record->mfGetPureFileName());
    }
    mfSetIdleMessage();
}

void QRVKMAThumbnailView::OnDrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                         int32_t id1, double id2, int32_t showImage)
{
    if (QRVKDI_T_File* record = mfGetItem(id1, id2)) {
        record->mfSetCurrentImage(showImage);
        record->mfDrawIcon(dc, CRect(left, top, right, bottom));
    }
}

void QRVKMAThumbnailView::OnDrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     int32_t id1, double id2, int32_t showImage)
{
    if (QRVKDI_T_File* record = mfGetItem(id1, id2)) {
        record->mfSetCurrentImage(showImage);
        record->mfDrawThumbnail(dc, CRect(left, top, right, bottom));
    }
    if (!m_bPainted) {
        // Set at the first request, so the message is logged once for each view. The count of
        // items is read when the timer fires, and the view as its context drops the message if the
        // view goes first.
        m_bPainted = true;
        // Said once the paint that draws this item has ended.
        QTimer::singleShot(0, this, [this] {
            qCInfo(lcView) << "thumbnails painted:" << m_strFolderPath.ToQString()
                           << (m_pFiles ? m_pFiles->mfGetEntry() : 0) << "items";
        });
    }
}

void QRVKMAThumbnailView::OnGetItemAttr(int32_t id1, double id2, int32_t showImage, Variant& name,
                                        int32_t& imageCount, COleDateTime& date, double& size, Variant& tag,
                                        Variant& keyword, VARIANT_BOOL& marker)
{
    QRVKDI_T_File* record = mfGetItem(id1, id2);
    if (record) {
        // Set before the values below are read, as the name of a combination depends on its
        // current page. Without a record none of the outputs is touched.
        record->mfSetCurrentImage(showImage);
        CString path;
        // The list is given the full path here, where OnGetItemName gives the thumbnail view the
        // file name alone.
        record->mfGetDirSpaceObject()->mfGetFullPathName(record->mfGetPureFileName(), path);
        name = Variant::FromBstr(path);
        // The "Num" column shows the pages of a document and the members of a combination.
        imageCount = record->mfGetPageCount();
        date = COleDateTime(record->mfGetFileDate());
        size = record->mfGetFileSize();
        // Without a comment record the output keeps the value the list passed in.
        if (QRVKDI_T_Tag* comment = record->mfGetTag()) {
            tag = Variant::FromBstr(comment->m_strTag);
        }
        MCObCollection keywords;
        record->mfGetKeywords(keywords);
        // The names are joined by a comma without a space, so "red" and "blue" give "red,blue". No
        // keywords give an empty text, which is still written to the output.
        CString joined;
        for (CObject* item : itemsOf(keywords)) {
            if (item->IsKindOf(RUNTIME_CLASS(QRVKDI_T_Keyword))) {
                if (!joined.IsEmpty()) {
                    joined += ",";
                }
                joined += static_cast<QRVKDI_T_Keyword*>(item)->m_strViewName;
            }
        }
        keyword = Variant::FromBstr(joined);
        MCObCollection markers;
        record->mfGetMarkers(markers, -1);
        // Only whether there are markers counts: one and three both give VARIANT_TRUE.
        marker = markers.mfGetEntry() > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    }
    mfSetIdleMessage();
}
