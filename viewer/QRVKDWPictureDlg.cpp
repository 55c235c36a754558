/*
 * Shows one image document page by page and carries its drawn figures to and from the database.
 * mfSetFile comes first, then mfCreate, which builds the controls, connects them and loads the
 * first page. mfLoadMarkers turns stored markers into figures for the view, and mfSaveMarkers
 * turns changed figures back into markers inside a transaction; mfGoToPage saves before it moves.
 * Tool, list and colour changes end in mfUpdateState, which enables the controls and hands the
 * checked tool to the view. The context menu asks mfGetCommandState and runs its choice through
 * mfOnCommand.
 */
#include "viewer/QRVKDWPictureDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/ColorRef.h"
#include "platform/win/PostedMessage.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIColorButton.h"
#include "store/QRVKDIColorPalette.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIMarkerCombo.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Marker.h"
#include "viewer/QRVKDWModule.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

// Holds a string id, not a list index, so the order of the zoom list can change freely. mfCreate
// selects the matching entry and mfApplyZoom writes it.
UINT QRVKDWPictureDlg::mm_nZoomChoice = QRVKDW_IDS_ZOOM_WINDOW;

namespace {

// The palette's sixteen colours by the index it answers with.
constexpr COLORREF kPaletteColors[16] = {
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),
    RGB(0, 0, 128),     RGB(128, 128, 0),   RGB(128, 0, 128), RGB(0, 128, 128),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255),
};

// Qt stacks override cursors, so each set needs exactly one restore. The destructor gives it on
// every way out, exceptions included; a copy would restore twice.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The style's icon, made once per style: the style reads it from its picture files at every size
// each time it is asked, which costs a page's opening more than its decode. The icons live on the
// style object, so they end with it and a new style gets its own.
QIcon styleIcon(QStyle* style, QStyle::StandardPixmap icon)
{
    const QByteArray name = "qrvkdw.icon." + QByteArray::number(static_cast<int>(icon));
    // The key joins a fixed prefix and the icon's number. A property not yet set comes back as an
    // invalid QVariant, which fails the conversion test and leads to the making below.
    const QVariant kept = style->property(name.constData());
    if (kept.canConvert<QIcon>()) {
        return kept.value<QIcon>();
    }
    const QIcon made = style->standardIcon(icon);
    style->setProperty(name.constData(), QVariant::fromValue(made));
    return made;
}

QToolButton* makeButton(QWidget* parent, int id, const QString& text, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(parent);
    // The object name is the control id in decimal, so the first-page button is found as "1006".
    button->setObjectName(QString::number(id));
    button->setToolTip(text);
    // SP_CustomBase serves as the mark for "no icon": the button then shows its text, as the tools
    // from makeTool do.
    if (icon != QStyle::SP_CustomBase) {
        button->setIcon(styleIcon(parent->style(), icon));
    } else {
        button->setText(text);
    }
    // Without focus of its own, a clicked button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* makeTool(QWidget* parent, int id, const QString& text)
{
    QToolButton* tool = makeButton(parent, id, text, QStyle::SP_CustomBase);
    tool->setCheckable(true);
    // mfOnTool keeps the tools exclusive, so Qt's own grouping stays off.
    tool->setAutoExclusive(false);
    return tool;
}

} // namespace

QRVKDWPictureDlg::QRVKDWPictureDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("132");
}

QRVKDWPictureDlg::~QRVKDWPictureDlg()
{
    // The controls are deleted after this object: their last signals must not reach it.
    for (QObject* child : children()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
    // The view is still null when mfCreate was not run or could not make it. Otherwise it holds
    // this dialog as its event sink and has to let go of it here.
    if (m_pView) {
        m_pView->SetEventSink(nullptr);
    }
}

void QRVKDWPictureDlg::mfSetFile(QRVKDI_T_File* file)
{
    // The old file goes first, so null or an object of another class leaves the dialog without a
    // file.
    m_pFile.reset();
    if (file && file->IsKindOf(RUNTIME_CLASS(QRVKDI_T_File))) {
        std::unique_ptr<QRVKDIContentsBase> clone = file->mfClone();
        // mfClone answers with the base type; the class check above is what the downcast relies
        // on.
        m_pFile.reset(static_cast<QRVKDI_T_File*>(clone.release()));
    }
}

void QRVKDWPictureDlg::mfCreate()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_pView = MfCreateControl<IQRVKOXGV>(CLSID_QRVKOXGV, this);
    QWidget* picture = m_pView->GetWidget();
    picture->setObjectName(QString::number(IDC_PICTURE));
    layout->addWidget(picture, 1);

    auto* navigation = new QHBoxLayout;
    m_pPrev = makeButton(this, IDC_PREV, "Previous page", QStyle::SP_ArrowLeft);
    m_pFirst = makeButton(this, IDC_FIRST, "First page", QStyle::SP_MediaSkipBackward);
    m_pNext = makeButton(this, IDC_NEXT, "Next page", QStyle::SP_ArrowRight);
    m_pLast = makeButton(this, IDC_LAST, "Last page", QStyle::SP_MediaSkipForward);
    m_pZoom = new QComboBox(this);
    m_pZoom->setObjectName(QString::number(IDC_ZOOM));
    m_pZoom->setFocusPolicy(Qt::NoFocus);
    m_pPageText = new QLineEdit(this);
    m_pPageText->setObjectName(QString::number(IDC_PAGE));
    m_pPageText->setReadOnly(true);
    m_pPageText->setAlignment(Qt::AlignCenter);
    m_pPageText->setFixedWidth(80);
    m_pPageText->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_pPrev, m_pFirst, m_pNext, m_pLast, m_pZoom, m_pPageText}) {
        navigation->addWidget(w);
    }
    navigation->addStretch(1);
    layout->addLayout(navigation);

    // The sizing bar of the other dialogs is disabled here, so a plain rule serves.
    auto* bar = new QFrame(this);
    bar->setObjectName(QString::number(IDC_BAR));
    bar->setFrameShape(QFrame::HLine);
    bar->setFrameShadow(QFrame::Sunken);
    bar->setEnabled(false);
    layout->addWidget(bar);

    auto* tools = new QHBoxLayout;
    m_pSelectTool = makeTool(this, IDC_TOOL_SELECT, "Select");
    m_pTrimTool = makeTool(this, IDC_TOOL_TRIM, "Trim");
    m_pMarkerTool = makeTool(this, IDC_TOOL_MARKER, "Marker");
    m_pStampTool = makeTool(this, IDC_TOOL_STAMP, "Stamp");
    m_pMarkers = new QRVKDIMarkerCombo(this);
    m_pMarkers->setObjectName(QString::number(IDC_MARKERS));
    m_pMarkers->setMinimumWidth(90);
    m_pColor = new QRVKDIColorButton(this);
    m_pColor->setObjectName(QString::number(IDC_COLOR));
    m_pColor->setFixedSize(24, 22);
    m_pPalette = makeButton(this, IDC_PALETTE, "Colours", QStyle::SP_ArrowDown);
    m_pStamps = new QRVKDIMarkerCombo(this);
    m_pStamps->setObjectName(QString::number(IDC_STAMPS));
    m_pStamps->setMinimumWidth(120);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pSelectTool, m_pTrimTool, m_pMarkerTool, m_pMarkers,
                                                      m_pColor, m_pPalette, m_pStampTool, m_pStamps}) {
        tools->addWidget(w);
    }
    tools->addStretch(1);
    layout->addLayout(tools);

    // 1. The zoom list, on the process's last choice.
    for (const int id : {QRVKDW_IDS_ZOOM_WINDOW, QRVKDW_IDS_ZOOM_WIDTH, QRVKDW_IDS_ZOOM_ACTUAL}) {
        m_pZoom->addItem(MfDWLoadString(id).ToQString(), id);
        // The list is filled and selected before currentIndexChanged is connected. Otherwise Qt's
        // automatic selection of the first added item would run mfApplyZoom and overwrite the
        // remembered choice.
        if (UINT(id) == mm_nZoomChoice) {
            m_pZoom->setCurrentIndex(m_pZoom->count() - 1);
        }
    }

    // 3. and 4. The marker figures and the stamps, in black.
    QRVKDI_T_Marker::MfCreateMarkerFigures(1, CRect(10, 8, 40, 8), RGB(0, 0, 0), m_markerFigures);
    QRVKDI_T_Marker::MfCreateMarkerFigures(2, CRect(0, 0, 16, 16), RGB(0, 0, 0), m_markerFigures);
    const QSize stampField = m_pStamps->sizeHint();
    // The stamps are drawn 20 narrower than the combo's preferred width, but at least 1 wide: a
    // hint of 120 gives 100, a hint of 15 gives 1.
    QRVKDI_T_Marker::MfCreateMarkerFigures(
        3, CRect(0, 0, std::max(1, stampField.width() - 20), stampField.height()), RGB(0, 0, 0),
        m_stampFigures);
    m_pMarkers->mfSetItems(&m_markerFigures);
    m_pStamps->mfSetItems(&m_stampFigures);
    m_pMarkers->setCurrentIndex(m_pMarkers->count() > 0 ? 0 : -1);
    m_pStamps->setCurrentIndex(m_pStamps->count() > 0 ? 0 : -1);

    // 5. Black, and the select tool.
    m_pColor->mfSetColor(RGB(0, 0, 0));
    m_pMarkers->mfSetColor(RGB(0, 0, 0));
    m_pSelectTool->setChecked(true);

    // Wraps an action as a slot that runs inside MfCatchLadder, since Qt does not support
    // exceptions leaving a slot. The body is captured by value because guarded's own parameter is
    // gone by the time a signal fires.
    auto guarded = [this](auto body) { return [this, body] { MfCatchLadder([&] { body(); }); }; };
    connect(m_pFirst, &QToolButton::clicked, this, guarded([this] { mfGoToPage(1); }));
    connect(m_pPrev, &QToolButton::clicked, this, guarded([this] { mfGoToPage(m_nPage - 1); }));
    connect(m_pNext, &QToolButton::clicked, this, guarded([this] { mfGoToPage(m_nPage + 1); }));
    connect(m_pLast, &QToolButton::clicked, this,
            guarded([this] { mfGoToPage(m_pView->GetImageMaxPage()); }));
    for (QToolButton* tool : {m_pSelectTool, m_pTrimTool, m_pMarkerTool, m_pStampTool}) {
        connect(tool, &QToolButton::clicked, this, [this, tool] { MfCatchLadder([&] { mfOnTool(tool); }); });
    }
    connect(m_pZoom, &QComboBox::currentIndexChanged, this, guarded([this] { mfApplyZoom(); }));
    connect(m_pMarkers, &QComboBox::currentIndexChanged, this, guarded([this] { mfUpdateState(); }));
    connect(m_pStamps, &QComboBox::currentIndexChanged, this, guarded([this] { mfUpdateState(); }));
    connect(m_pColor, &QPushButton::clicked, this, [this] { mfOpenPalette(m_pColor); });
    connect(m_pPalette, &QToolButton::clicked, this, [this] { mfOpenPalette(m_pPalette); });

    m_pView->SetEventSink(this);
    // From here on mfUpdateState may touch the controls and the view, which now all exist.
    m_bInitialized = true;
    // Without a file the page field reads "1/0" and all four navigation buttons are disabled, as 1
    // > 1 and 1 < 0 are both false.
    if (!m_pFile) {
        mfUpdateState();
        return;
    }
    // 8. to 10. The file, the undo depth of the settings, page 1 with its markers.
    m_pView->SetFileName(m_pFile->mfGetFullPath());
    QRVKEVIF settings;
    CString undo;
    settings.mfRead(QRVKEVKey::UndoTimes, undo, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
    undo.Trim();
    // atol answers 0 for text that does not begin with a number, so a blank setting gives an undo
    // limit of 0.
    m_pView->SetUndoMax(int32_t(std::atol(undo)));
    mfLoadMarkers();
    mfApplyZoom();
    mfUpdateState();
}

// Replaces the view's figures with those of page m_nPage, so m_nPage must be set beforehand.
// m_pFile is used unchecked; both callers test it first.
void QRVKDWPictureDlg::mfLoadMarkers()
{
    m_pFile->mfLoadLinkDatas(0);
    MCObCollection markers;
    m_pFile->mfGetMarkers(markers, m_nPage);
    MCObCollection figures;
    for (MCObIterator it(&markers); !it.mfIsOver(); it.mfNext()) {
        // Objects of any other class in the collection are passed over.
        if (const auto* marker = dynamic_cast<const QRVKDI_T_Marker*>(it.mfGetObject())) {
            figures.mfAdd(marker->mfCreateDrawfigure());
        }
    }
    m_pView->SetDrawItems(&figures);
}

void QRVKDWPictureDlg::mfApplyZoom()
{
    // With nothing selected, currentData() would convert to 0 and replace the remembered choice
    // with an id that no entry has.
    if (m_pZoom->currentIndex() < 0) {
        return;
    }
    // Stored before the file test, so a choice made in a dialog without a file still carries over
    // to the next dialog.
    mm_nZoomChoice = m_pZoom->currentData().toUInt();
    if (!m_pFile) {
        return;
    }
    switch (mm_nZoomChoice) {
    case QRVKDW_IDS_ZOOM_ACTUAL:
        m_pView->SetZoomFit(QRVKOXGV_FIT_NONE);
        break;
    case QRVKDW_IDS_ZOOM_WIDTH:
        m_pView->SetZoomFit(QRVKOXGV_FIT_WIDTH);
        break;
    case QRVKDW_IDS_ZOOM_WINDOW:
        m_pView->SetZoomFit(QRVKOXGV_FIT_PAGE);
        break;
    default:
        break;
    }
}

// Derives the whole control state afresh from the page, the file and the checked tool, so any
// change can simply call it again. It also sends the tool to the view each time, which is how a
// newly picked marker, stamp or colour takes effect.
void QRVKDWPictureDlg::mfUpdateState()
{
    if (!m_bInitialized) {
        return;
    }
    const int32_t pages = m_pFile ? m_pView->GetImageMaxPage() : 0;
    // On page 1 of 3 this reads "1/3"; First and Previous are off, Next and Last are on.
    m_pPageText->setText(QStringLiteral("%1/%2").arg(m_nPage).arg(pages));
    m_pFirst->setEnabled(m_nPage > 1);
    m_pPrev->setEnabled(m_nPage > 1);
    m_pNext->setEnabled(m_nPage < pages);
    m_pLast->setEnabled(m_nPage < pages);

    m_pMarkerTool->setEnabled(true);
    m_pStampTool->setEnabled(m_pStamps->count() > 0);
    // The marker list and both colour controls follow the marker tool; the stamp list follows the
    // stamp tool.
    const bool marking = m_pMarkerTool->isChecked();
    m_pMarkers->setEnabled(marking);
    m_pColor->setEnabled(marking);
    m_pPalette->setEnabled(marking);
    m_pStamps->setEnabled(m_pStampTool->isChecked());

    if (m_pSelectTool->isChecked()) {
        m_pView->SetSelectTool(QRVKOXGV_TOOL_SELECT);
    } else if (m_pTrimTool->isChecked()) {
        m_pView->SetSelectTool(QRVKOXGV_TOOL_TRIM);
    } else if (m_pMarkerTool->isChecked()) {
        // When the list has no figure for the current entry, the view is not called and keeps the
        // tool it had.
        if (QRVKIDDrawfigure* figure = m_pMarkers->mfGetItemFigure(m_pMarkers->currentIndex())) {
            m_pView->SetDrawTool(figure);
        }
    } else if (m_pStampTool->isChecked()) {
        if (QRVKIDDrawfigure* figure = m_pStamps->mfGetItemFigure(m_pStamps->currentIndex())) {
            m_pView->SetDrawTool(figure);
        }
    }
}

void QRVKDWPictureDlg::mfOnTool(QToolButton* pressed)
{
    if (m_bInTool) {
        return;
    }
    m_bInTool = true;
    // A tool stays chosen: pressing the checked one keeps it checked.
    for (QToolButton* tool : {m_pSelectTool, m_pTrimTool, m_pMarkerTool, m_pStampTool}) {
        tool->setChecked(tool == pressed);
    }
    m_bInTool = false;
    // Runs after all four buttons are settled, because it reads which one is checked.
    mfUpdateState();
}

void QRVKDWPictureDlg::mfOpenPalette(QWidget* below)
{
    // The lower left corner of the pressed control, in this dialog's coordinates.
    const QPoint corner = below->mapTo(this, QPoint(0, below->height()));
    // No pointer is kept: the pick arrives later in event() as kPaletteMessage.
    auto* palette = new QRVKDIColorPalette(this, corner.x(), corner.y(), kPaletteMessage);
    palette->mfPaletCreate();
}

// Recolours the marker list but not the stamps. The closing update passes the recoloured figure to
// the view when the marker tool is chosen.
void QRVKDWPictureDlg::mfSetColor(COLORREF color)
{
    m_pColor->mfSetColor(color);
    m_pMarkers->mfSetColor(color);
    mfUpdateState();
}

bool QRVKDWPictureDlg::event(QEvent* event)
{
    if (const auto* notice = PostedMessage<QRVKDIColorPaletteNotice>::From(event, kPaletteMessage)) {
        // The bound protects the sixteen-entry table; index 10, for instance, gives RGB(255, 0,
        // 0). Any other answer changes no colour but still counts as handled.
        if (notice->lParam == 1 && notice->wParam < 16) {
            MfCatchLadder([&] { mfSetColor(kPaletteColors[notice->wParam]); });
        }
        return true;
    }
    return QWidget::event(event);
}

void QRVKDWPictureDlg::keyPressEvent(QKeyEvent* event)
{
    // The dialog never closes on Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An accepted key event is not passed on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QRVKDWPictureDlg::mfGoToPage(int32_t page)
{
    if (!m_pFile) {
        return;
    }
    const int32_t pages = m_pView->GetImageMaxPage();
    // Callers may overshoot: from page 1 Previous asks for 0 and gets 1, and 6 of 5 becomes 5.
    // With no pages the result is 1, because the lower bound is applied last.
    page = std::max<int32_t>(1, std::min(page, pages));
    // The same page returns before anything is stored. When the store fails, the page number and
    // the view are left as they were.
    if (page == m_nPage || !mfSaveMarkers()) {
        return;
    }
    // Changes only after the save, since mfSaveMarkers files the figures under m_nPage, and before
    // the load, which reads it.
    m_nPage = page;
    m_pView->SetImagePage(page);
    mfLoadMarkers();
    mfUpdateState();
}

bool QRVKDWPictureDlg::mfHasUnsavedMarkers()
{
    // The null tests allow the question before mfCreate or without a file; mfSaveMarkers then
    // reports success with nothing to do.
    return m_pFile && m_pView && m_pView->GetDrawItemUpdated();
}

int QRVKDWPictureDlg::mfSaveMarkers()
{
    if (!mfHasUnsavedMarkers()) {
        return 1;
    }
    const WaitCursor wait;
    // A raise anywhere in the body ends it there and makes the result 0.
    return MfCatchLadder([&] {
        const std::unique_ptr<MCObCollection> figures = m_pView->GetDrawItems();
        // A page whose figures were all deleted stores that it has none.
        MCObCollection markers;
        const WORD space = m_pFile->mfGetDirSpace();
        // A null collection is treated like an empty one, so the update below still runs with no
        // markers.
        if (figures) {
            for (MCObIterator it(figures.get()); !it.mfIsOver(); it.mfNext()) {
                if (auto* figure = dynamic_cast<QRVKIDDrawfigure*>(it.mfGetObject())) {
                    auto marker = std::make_unique<QRVKDI_T_Marker>(space);
                    marker->mfSetDrawfigureFieldValue(figure);
                    // release() gives up the marker only once its fields are filled; until then a
                    // raise frees it.
                    markers.mfAdd(marker.release());
                }
            }
        }
        // Held outside the inner block, so the folder object outlives the transaction that uses
        // its connection.
        const QRVKDIDirSpacePtr held = QRVKDIDirSpace::MfGetDirSpace(space);
        {
            QRVKDBTrans trans(held->mfGetConnection());
            // The lock is taken before the update, and the commit is the last step: a raise in the
            // update leaves the block without reaching it.
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            m_pFile->mfDoUpdateMarkersSQL(&markers, m_nPage);
            trans.mfCommitTrans();
        }
        // Cleared only after the commit, so that a failed store leaves the page marked as changed.
        m_pView->SetDrawItemUpdated(false);
        m_pFile->mfLoadLinkDatas(1);
    })
               ? 1
               : 0;
}

namespace {

// Gates both command methods, so an id added here needs a case in each. Without one,
// mfGetCommandState would answer with the state of ID_SHOW_MARKER, its default branch, and
// mfOnCommand would do nothing yet report the command as handled.
bool isPictureCommand(int id)
{
    switch (id) {
    case ID_EDIT_UNDO:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_DELETE:
    case ID_EDIT_SELECT_ALL:
    case ID_DELETE_ALL_MARKER:
    case ID_TO_TOP:
    case ID_TO_BOTTOM:
    case ID_SHOW_MARKER:
        return true;
    default:
        return false;
    }
}

} // namespace

bool QRVKDWPictureDlg::mfGetCommandState(int id, QRVKDWCmdState& state)
{
    if (!m_pView || !isPictureCommand(id)) {
        return false;
    }
    // Replaces what the caller passed in before any query, so a query that raises leaves no stale
    // values. For a command that is not handled, state stays untouched.
    state = QRVKDWCmdState{};
    MfCatchLadder([&] {
        switch (id) {
        case ID_EDIT_UNDO:
            state.enabled = m_pView->GetIsEnableUndo();
            break;
        case ID_EDIT_COPY:
            state.enabled = m_pView->GetIsEnableCopy();
            break;
        case ID_EDIT_PASTE:
            state.enabled = m_pView->GetIsEnablePaste();
            break;
        case ID_EDIT_DELETE:
            state.enabled = m_pView->GetIsEnableDelete();
            break;
        case ID_EDIT_SELECT_ALL:
        // Deleting all markers runs as select all followed by delete, so it is available exactly
        // when selecting all is.
        case ID_DELETE_ALL_MARKER:
            state.enabled = m_pView->GetIsEnableSelectAll();
            break;
        case ID_TO_TOP:
            state.enabled = m_pView->GetIsEnableBringToTop();
            break;
        case ID_TO_BOTTOM:
            state.enabled = m_pView->GetIsEnableBringToBottom();
            break;
        default:
            state.enabled = true;
            state.checked = m_pView->GetShowDrawItem();
            break;
        }
    });
    return true;
}

bool QRVKDWPictureDlg::mfOnCommand(int id)
{
    if (!m_pView || !isPictureCommand(id)) {
        return false;
    }
    MfCatchLadder([&] {
        switch (id) {
        case ID_EDIT_UNDO:
            m_pView->DoUndo();
            break;
        case ID_EDIT_COPY:
            m_pView->DoCopy();
            break;
        case ID_EDIT_PASTE:
            m_pView->DoPaste();
            break;
        case ID_EDIT_DELETE:
            m_pView->DoDelete();
            break;
        case ID_EDIT_SELECT_ALL:
            m_pView->DoSelectAll();
            break;
        case ID_DELETE_ALL_MARKER:
            // The deletion acts on the selection, so everything has to be selected first.
            m_pView->DoSelectAll();
            m_pView->DoDelete();
            break;
        case ID_TO_TOP:
            m_pView->BringToTop();
            break;
        case ID_TO_BOTTOM:
            m_pView->BringToBottom();
            break;
        case ID_SHOW_MARKER:
            m_pView->SetShowDrawItem(!m_pView->GetShowDrawItem());
            mfUpdateState();
            break;
        }
    });
    // True means the command belonged to this dialog, even when running it failed.
    return true;
}

void QRVKDWPictureDlg::ShowContextMenu(int32_t screenX, int32_t screenY)
{
    QMenu menu(this);
    menu.setObjectName("PICTURE");
    const struct
    {
        int id;
        const char* text;
    } items[] = {{ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
                 {ID_EDIT_COPY, "&Copy\tCtrl+C"},
                 {ID_EDIT_PASTE, "&Paste\tCtrl+V"},
                 {ID_EDIT_DELETE, "&Delete\tDel"},
                 {ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A"},
                 {ID_DELETE_ALL_MARKER, "Delete All &Marker"},
                 {0, nullptr},
                 {ID_TO_TOP, "To &Top"},
                 {ID_TO_BOTTOM, "To &Bottom"},
                 {0, nullptr},
                 {ID_SHOW_MARKER, "&Show Marker"}};
    for (const auto& item : items) {
        // Entries without a text stand for separators.
        if (!item.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        QRVKDWCmdState state;
        // Asked anew each time the menu opens. Each id in the table is one that isPictureCommand
        // accepts, so state is filled for every entry.
        mfGetCommandState(item.id, state);
        action->setEnabled(state.enabled);
        action->setCheckable(item.id == ID_SHOW_MARKER);
        action->setChecked(state.checked);
        // The id travels with the action, so the choice can be run without comparing texts.
        action->setData(item.id);
    }
    // exec() waits for the user and returns null when the menu is dismissed, in which case nothing
    // runs.
    if (QAction* chosen = menu.exec(QPoint(screenX, screenY))) {
        mfOnCommand(chosen->data().toInt());
    }
}
