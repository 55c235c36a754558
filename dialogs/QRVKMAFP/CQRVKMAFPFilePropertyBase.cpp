/*
 * Shows a file record's name, date, size, comment and keywords, and writes the user's changes to
 * the database. The pane works on a clone of the record; mfCreate and MfDoModal set m_bInitialized
 * and then call mfInitialize, which places the controls and fills them. Keyword changes are
 * written at once, each in its own transaction, while the comment is saved only when another file
 * is set or the pane is destroyed. A database notification that touches the record posts a refresh
 * message, and its handler reads the record again but leaves the comment being typed alone.
 */
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfText.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/QRVKOXFP/IQRVKOXFP.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPKeywordDlg.h"
#include "dialogs/QRVKMAFP/QRVKMAFPDialogKit.h"
#include "platform/com/ComControls.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CObList.h"
#include "platform/mfc/COleDateTime.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// The system's sizing-frame thickness, the height of the bar.
constexpr int kBarHeight = 4;
// How long a refresh waits for a running transaction of its connection to end before it looks again.
constexpr int kRefreshRetryMs = 50;

constexpr QSize kDialogSize(440, 380);
// Both the comment's first height and the most the automatic layout gives it; once the user has
// moved the bar, this limit no longer applies.
constexpr int kTagHeight = 110;
// The least the comment shrinks to when the keywords need the room: two lines.
constexpr int kLeastTagHeight = 40;
// The rows of keywords the list keeps while the comment can give way.
constexpr int kLeastKeywordRows = 2;
constexpr int kKeywordFrameWidth = 250;

// The date part of an OLE date in the user's short format; empty for none.
CString dateText(double oleDate)
{
    // Zero is itself a valid OLE date, the base day of the type, so without this test a record
    // with no date would show that day.
    if (oleDate == 0) {
        return CString();
    }
    const COleDateTime date(oleDate);
    const QDate day(date.GetYear(), date.GetMonth(), date.GetDay());
    return CString::FromQString(QLocale().toString(day, QLocale::ShortFormat));
}

} // namespace

CQRVKMAFPFilePropertyBase::CQRVKMAFPFilePropertyBase(int templateId)
{
    if (templateId == IDD_QRVKMAFP_PROPERTYPANE) {
        // As a plain widget the pane sits inside its host, which also decides its size; the other
        // templates are windows and set their own.
        setWindowFlags(Qt::Widget);
    } else {
        setWindowTitle("Property");
        resize(kDialogSize);
    }
    int top = 0;
    if (templateId == IDD_QRVKMAFP_PROPERTYWITHVC) {
        // The controls start below the strip, and the dialog grows by the same amount so that they
        // keep their full room.
        top = kMemberStripHeight + 1;
        resize(kDialogSize + QSize(0, top));
    }
    mfBuildControls(top);
}

CQRVKMAFPFilePropertyBase::~CQRVKMAFPFilePropertyBase()
{
    // The last chance to write the comment. It has to come first, while the record and the text
    // control both still exist.
    mfSaveInfo();
    // The controls go after this part of the object: they must not call it meanwhile.
    QWidget* const list = m_pKeywordList->GetWidget();
    list->removeEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(list)) {
        // Undoes the second filter that mfBuildControls installs when the list is a scroll area.
        area->viewport()->removeEventFilter(this);
    }
    m_pKeywordList->SetEventSink(nullptr);
    m_pMoveTagToKey->SetEventSink(nullptr);
}

void CQRVKMAFPFilePropertyBase::mfBuildControls(int top)
{
    // Created bottom-most first: the panels lie under the controls they frame.
    m_pFileInfo = MfCreateControl<IQRVKOXFP>(CLSID_QRVKOXFP, this);
    m_pFileInfo->GetWidget()->setObjectName(QString::number(IDC_QRVKMAFP_FILEINFO));
    m_pKeywordFrame = MfCreateControl<IQRVKOXFP>(CLSID_QRVKOXFP, this);
    m_pKeywordFrame->GetWidget()->setObjectName(QString::number(IDC_QRVKMAFP_KEYWORDFRAME));

    m_pKeywordLabel = new QLabel("Keyword", this);
    m_pKeywordLabel->setObjectName(QString::number(IDC_QRVKMAFP_KEYWORDLABEL));
    // A label paints no background by default; without this the white set in the palette below
    // would not show.
    m_pKeywordLabel->setAutoFillBackground(true);
    QPalette white = m_pKeywordLabel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_pKeywordLabel->setPalette(white);
    m_pKeywordLabel->adjustSize();

    m_pKeywordList = MfCreateControl<IQRVKOXIL>(CLSID_QRVKOXIL, this);
    m_pKeywordList->GetWidget()->setObjectName(QString::number(IDC_QRVKMAFP_KEYWORDLIST));
    m_pKeywordList->SetEventSink(this);

    m_pAdd = new QPushButton("&Add...", this);
    m_pAdd->setObjectName(QString::number(IDC_QRVKMAFP_KEYWORDADD));
    m_pAdd->adjustSize();
    m_pRemove = new QPushButton("&Remove", this);
    m_pRemove->setObjectName(QString::number(IDC_QRVKMAFP_KEYWORDREMOVE));
    m_pRemove->adjustSize();
    // Both buttons take the larger width and height of the two. mfLayoutHelper relies on it: it
    // measures Remove and puts Add on the same line.
    const QSize button = m_pAdd->size().expandedTo(m_pRemove->size());
    m_pAdd->resize(button);
    m_pRemove->resize(button);
    connect(m_pAdd, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { OnKeywordadd(); }); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { OnKeywordremove(); }); });

    m_pTag = new QPlainTextEdit(this);
    m_pTag->setObjectName(QString::number(IDC_QRVKMAFP_TAG));
    // Lets Tab leave the comment for the keyword list; otherwise it would type a tab character and
    // the tab order would stop here.
    m_pTag->setTabChangesFocus(true);
    m_pTag->setGeometry(0, top, width(), kTagHeight);

    m_pMoveTagToKey = MfCreateControl<IQRVKOXRF>(CLSID_QRVKOXRF, this);
    m_pMoveTagToKey->GetWidget()->setObjectName(QString::number(IDC_QRVKMAFP_MOVETAGTOKEY));
    m_pMoveTagToKey->GetWidget()->setGeometry(0, top + kTagHeight, width(), kBarHeight);
    m_pMoveTagToKey->SetEventSink(this);

    // With top = 0 the comment ends at 110, the bar covers 110 to 113 and the frame starts at 114,
    // which leaves it 266 of a 380 pixel dialog. These are only starting places, which
    // mfLayoutHelper adjusts.
    const int lower = top + kTagHeight + kBarHeight;
    m_pKeywordFrame->GetWidget()->setGeometry(width() - kKeywordFrameWidth, lower, kKeywordFrameWidth,
                                              std::max(height() - lower, 0));

    mfSetTabOrder();

    // The edit keys of the keyword list are the pane's own wherever it sits: a host that binds the
    // same keys window-wide (the viewer's Edit menu) must not take them, nor make them ambiguous.
    QWidget* const list = m_pKeywordList->GetWidget();
    list->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(list)) {
        // Key events may reach the list or its viewport, so both are watched.
        area->viewport()->installEventFilter(this);
    }
}

void CQRVKMAFPFilePropertyBase::mfSetTabOrder()
{
    // The comment first, then the keywords and their buttons: a user coming to the pane writes.
    QWidget::setTabOrder(m_pTag, m_pKeywordList->GetWidget());
    // Each call puts its second widget right after its first, so the pairs have to run from the
    // front of the chain to its end.
    QWidget::setTabOrder(m_pKeywordList->GetWidget(), m_pAdd);
    QWidget::setTabOrder(m_pAdd, m_pRemove);
}

int CQRVKMAFPFilePropertyBase::MfEditCommandOfKey(const QKeyEvent& key)
{
    // Compared with the platform's own bindings rather than with one fixed key, so Ctrl+Insert
    // counts as well where the platform has it.
    if (key.matches(QKeySequence::Copy)) {
        return ID_QRVKMAFP_EDIT_COPY;
    }
    if (key.matches(QKeySequence::Paste)) {
        return ID_QRVKMAFP_EDIT_PASTE;
    }
    // Delete on the keypad carries the keypad modifier and must count like the main one. With
    // Shift or Ctrl held, Delete is not taken and the result is 0.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        return ID_QRVKMAFP_EDIT_DELETE;
    }
    return 0;
}

bool CQRVKMAFPFilePropertyBase::mfRunEditCommand(int id)
{
    bool ran = false;
    MfCatchLadder([&] {
        if (id == ID_QRVKMAFP_EDIT_COPY && mfCanCopyOrDelete()) {
            OnEditCopy();
            // Set after the command has returned, so the result stays false when the command
            // throws or its condition does not hold.
            ran = true;
        } else if (id == ID_QRVKMAFP_EDIT_PASTE && mfCanPaste()) {
            OnEditPaste();
            ran = true;
        } else if (id == ID_QRVKMAFP_EDIT_DELETE && mfCanCopyOrDelete()) {
            OnEditDelete();
            ran = true;
        }
    });
    return ran;
}

bool CQRVKMAFPFilePropertyBase::eventFilter(QObject* watched, QEvent* event)
{
    // The cast below depends on this test: both event types are carried by a QKeyEvent, which most
    // other events are not.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const int id = MfEditCommandOfKey(*static_cast<QKeyEvent*>(event));
    if (id == 0) {
        return QDialog::eventFilter(watched, event);
    }
    // Claimed before any shortcut is looked up; the key press that follows runs the command.
    event->accept();
    // A claimed key is used up even when its command cannot run: Delete with nothing selected does
    // nothing, and neither the list nor the host gets to see it.
    if (event->type() == QEvent::KeyPress) {
        mfRunEditCommand(id);
    }
    return true;
}

void CQRVKMAFPFilePropertyBase::MfDoModal(QRVKDI_T_File* file, int mode, MCObCollection* folders)
{
    MfCatchLadder([&] {
        QRVKDINotifyOf<CQRVKMAFPFilePropertyBase> dialog(IDD_QRVKMAFP_PROPERTY);
        dialog.mfHoldClone(file);
        if (dialog.m_pT_File) {
            dialog.m_pT_File->mfLoadLinkDatas(1);
        }
        dialog.mfKeepOpener(mode, folders);
        // Has to be set before mfInitialize, because mfLayout does nothing while it is false. The
        // dialog lives on the stack, so its destructor saves the comment after exec returns,
        // however the dialog was closed.
        dialog.m_bInitialized = true;
        dialog.mfInitialize();
        dialog.exec();
    });
}

void CQRVKMAFPFilePropertyBase::mfHoldClone(QRVKDI_T_File* file)
{
    m_pT_File = MfCloneFileRecord(file);
}

void CQRVKMAFPFilePropertyBase::mfKeepOpener(int mode, MCObCollection* folders)
{
    m_nMode = mode;
    // The pane keeps a collection of its own, which OnKeywordadd hands to the keyword dialog
    // later, when the caller's may be gone. Null stays null.
    m_pFolders = folders ? folders->mfClone() : nullptr;
}

void CQRVKMAFPFilePropertyBase::mfCreate(QWidget* parent, int mode, MCObCollection* folders)
{
    mfKeepOpener(mode, folders);
    // Makes the pane a child widget of its host instead of a window. Qt hides a widget when its
    // parent changes, so the host has to show it afterwards.
    setParent(parent, Qt::Widget);
    // A new parent chains the controls in the order they were made.
    mfSetTabOrder();
    m_bInitialized = true;
    MfCatchLadder([this] { mfInitialize(); });
}

void CQRVKMAFPFilePropertyBase::mfSetT_File(QRVKDI_T_File* file)
{
    MfCatchLadder([&] {
        if (m_pT_File) {
            // Must run before the record is exchanged: mfSaveInfo writes the text to whatever
            // record is held, so later the old comment would land on the new file.
            mfSaveInfo();
            // Needed when no record is held afterwards, since mfShowT_FileInfo then returns before
            // it sets the comment.
            m_pTag->clear();
        }
        mfHoldClone(file);
        mfInitialize();
    });
}

QRVKDI_T_File* CQRVKMAFPFilePropertyBase::mfHolder() const
{
    // The record the comment is saved to and keywords are added to. Display and the removal or
    // pasting of keywords go through m_pT_File itself.
    return m_pT_File ? m_pT_File->mfGetT_File() : nullptr;
}

QRVKDI_T_File* CQRVKMAFPFilePropertyBase::mfGetT_File(int32_t id1, double id2)
{
    // A combination is searched for the member with these ids. For a plain record the ids are not
    // looked at, and the held record is returned, or null when there is none.
    if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(m_pT_File.get())) {
        return QRVKDI_T_File::MfGetItem(combination->mfGetT_Files(), id1, id2);
    }
    return m_pT_File.get();
}

void CQRVKMAFPFilePropertyBase::mfInitialize()
{
    QWidget* bar = m_pMoveTagToKey->GetWidget();
    // The width is provisional, as mfLayoutHelper fits the bar to the pane. The bar's place is
    // kept, so setting another file does not undo where the user dragged it.
    bar->setGeometry(0, bar->y(), 1000, kBarHeight);
    m_pMoveTagToKey->SetUpperWindow(MfGetWindowHandle(m_pTag));
    m_pMoveTagToKey->SetLowerWindow(MfGetWindowHandle(m_pKeywordFrame->GetWidget()));
    // Leaves at least the height of the button row, plus 10 pixels, beside the bar.
    m_pMoveTagToKey->SetMinSpace(m_pAdd->height() + 10);
    m_pKeywordFrame->SetFrameHeight(10000);
    m_pKeywordFrame->SetFrameWidth(10000);
    mfLayout();
    mfSetState();
    mfShowT_FileInfo(1);
}

void CQRVKMAFPFilePropertyBase::mfLayout()
{
    // Resize events can arrive before the pane is set up; until then the controls stay where
    // mfBuildControls put them.
    if (m_bInitialized) {
        mfLayoutHelper(CRect(0, 0, width(), height()));
    }
}

void CQRVKMAFPFilePropertyBase::mfLayoutHelper(CRect rect)
{
    QWidget* bar = m_pMoveTagToKey->GetWidget();
    // From the user's first move of the bar on, the comment's height and the bar's place are left
    // as they are, and only the keyword frame takes up a change of the pane's height.
    if (!m_bBarMoved) {
        // A low pane (the viewer's property row) would leave the keyword list no height at all:
        // until the user places the bar, the comment gives way, down to two lines.
        const int row = std::max(QFontMetrics(m_pKeywordList->GetFont()).height(), 16) + 6;
        // The terms mirror the layout below: a margin, the label, a gap, the rows, the gap above
        // the buttons, the buttons and a margin. With a label of 16, rows of 22 and buttons of 25
        // this is 5 + 16 + 2 + 44 + 15 + 25 + 5 = 112.
        const int leastFrame =
            5 + m_pKeywordLabel->height() + 2 + kLeastKeywordRows * row + 15 + m_pRemove->height() + 5;
        const int room = rect.bottom - m_pTag->y() - bar->height() - leastFrame;
        // With leastFrame at 112, a comment starting at 0 and a bar of 4, a pane 200 high leaves
        // 84 for the comment. One 380 high would leave 264, cut to 110; one 120 high leaves 4,
        // raised to 40, and the list then loses rows.
        const int tagHeight = std::clamp(room, kLeastTagHeight, kTagHeight);
        m_pTag->resize(m_pTag->width(), tagHeight);
        bar->move(bar->x(), m_pTag->y() + tagHeight);
        QWidget* frameWidget = m_pKeywordFrame->GetWidget();
        frameWidget->move(frameWidget->x(), bar->y() + bar->height());
    }
    bar->setGeometry(rect.left, bar->y(), rect.right - rect.left, bar->height());
    m_pTag->setGeometry(rect.left, rect.top, rect.right - rect.left, m_pTag->height());

    QWidget* frameWidget = m_pKeywordFrame->GetWidget();
    // The frame keeps its width and follows the right edge. Its height falls to 0, never below,
    // when the pane ends above the frame's top.
    const QRect frame(rect.right - frameWidget->width(), frameWidget->y(), frameWidget->width(),
                      std::max(rect.bottom - frameWidget->y(), 0));
    frameWidget->setGeometry(frame);

    const QSize button = m_pRemove->size();
    // QRect's bottom is the last pixel inside, hence the + 1. A frame from 114 with height 266 has
    // its bottom at 379, so a 25 pixel button starts at 350 and leaves five pixels below it.
    const int buttonTop = frame.bottom() + 1 - 5 - button.height();
    m_pRemove->move(frame.right() + 1 - 5 - button.width(), buttonTop);
    m_pAdd->move(m_pRemove->x() - 5 - m_pAdd->width(), buttonTop);
    // In a lower frame the buttons would start above its top and cover the bar: with a height of
    // 28 and buttons of 25 they would begin two pixels too high.
    const bool buttonsFit = frame.height() >= button.height() + 5;
    m_pRemove->setVisible(buttonsFit);
    m_pAdd->setVisible(buttonsFit);

    m_pKeywordLabel->move(frame.left() + 5, frame.top() + 5);
    const int listTop = m_pKeywordLabel->geometry().bottom() + 1 + 2;
    // In the same example a label of 16 puts the list at 137, and 350 - 15 - 137 leaves it 198
    // pixels. In a low frame the height stops at 0.
    m_pKeywordList->GetWidget()->setGeometry(frame.left() + 5, listTop, frame.width() - 10,
                                             std::max(buttonTop - 15 - listTop, 0));

    // One pixel wider than the space left of the frame, so that the two panels share a column
    // where they meet.
    m_pFileInfo->GetWidget()->setGeometry(rect.left, frame.top(), frame.left() + 1 - rect.left,
                                          std::max(rect.bottom - frame.top(), 0));
}

void CQRVKMAFPFilePropertyBase::mfShowT_FileInfo(int loadComment)
{
    for (int32_t line = 1; line <= 3; ++line) {
        m_pFileInfo->SetText(line, CString());
    }
    // The items go before the keywords they stand for, because the list's name and icon requests
    // are answered from m_pKeywords.
    m_pKeywordList->DeleteAllItems();
    m_pKeywords.reset();
    if (!m_pT_File) {
        return;
    }
    QRVKDIDirSpacePtr space = m_pT_File->mfGetDirSpaceObject();
    QRVKDBTrans trans(space->mfGetConnection());
    // Name, keywords and comment are read within one transaction, so that they belong together.
    trans.mfBeginTrans();
    m_pT_File->mfUnloadLinkDatas();
    m_pFileInfo->SetText(1, m_pT_File->mfGetPureFileName());
    m_pFileInfo->SetText(2, dateText(m_pT_File->mfGetFileDate()));
    m_pFileInfo->SetText(3, MfFormatSizeString(m_pT_File->mfGetFileSize()));

    auto keywords = std::make_unique<MCObCollection>();
    m_pT_File->mfGetKeywords(*keywords);
    QRVKDI_T_Keyword::MfSortByName(keywords.get(), 0);
    // Has to be in place before the first AddItem: GetItemName and DrawItemIcon look the ids up
    // here, and the list may ask as soon as it has an item.
    m_pKeywords = std::move(keywords);
    for (MCObIterator it(m_pKeywords.get()); !it.mfIsOver(); it.mfNext()) {
        int32_t id1 = 0;
        double id2 = 0;
        static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->mfGetItemId(id1, id2);
        m_pKeywordList->AddItem(id1, id2);
    }
    // A refresh passes 0, so that text the user is typing and has not saved is not overwritten.
    if (loadComment) {
        const QRVKDI_T_Tag* tag = m_pT_File->mfGetTag();
        m_pTag->setPlainText(tag ? tag->m_strTag.ToQString() : QString());
    }
    trans.mfCommitTrans();
}

void CQRVKMAFPFilePropertyBase::mfSetState()
{
    const bool selected = m_pKeywordList->GetSelectedCount() > 0;
    // Qt moves the focus away from a button that is disabled while it has it. Moving it first
    // keeps it at the neighbouring button.
    if (!selected && m_pRemove->hasFocus()) {
        m_pAdd->setFocus();
    }
    m_pRemove->setEnabled(selected);
}

void CQRVKMAFPFilePropertyBase::mfSaveInfo()
{
    MfCatchLadder([this] {
        QRVKDI_T_File* holder = mfHolder();
        if (!holder) {
            return;
        }
        QRVKDIDirSpacePtr space = holder->mfGetDirSpaceObject();
        QRVKDBTrans trans(space->mfGetConnection());
        // Locked before the stored comment is read, so that nobody can change it between the
        // comparison and the write. The wait for the lock has no limit.
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_Tag tag(space->mfGetId());
        tag.m_strTag = CString::FromQString(m_pTag->toPlainText());
        const QRVKDI_T_Tag* stored = holder->mfGetTag();
        const QString before = stored ? stored->m_strTag.ToQString() : QString();
        // White space at either end does not count as a change: "abc" followed by a line break is
        // not written over "abc". When the text does differ it is stored untrimmed. A missing
        // comment compares as empty, so merely viewing a file writes nothing.
        if (tag.m_strTag.ToQString().trimmed() == before.trimmed()) {
            trans.mfCommitTrans();
            return;
        }
        holder->mfDoSetTagSQL(&tag);
        // Changes are passed on only after the commit. The shared pointer keeps the collection
        // alive while mfDoDBUpdate works with the bare one.
        const std::shared_ptr<MCObCollection> changes = trans.mfCommitTrans();
        mfDoDBUpdate(changes.get());
    });
}

void CQRVKMAFPFilePropertyBase::OnKeywordremove()
{
    MfCatchLadder([this] {
        if (!m_pT_File) {
            return;
        }
        const std::unique_ptr<MCObCollection> selected =
            MfSelectedKeywords(m_pKeywords.get(), *m_pKeywordList);
        // With nothing selected no transaction is begun, so no lock is waited for.
        if (selected->mfGetEntry() > 0) {
            QRVKDIDirSpacePtr space = m_pT_File->mfGetDirSpaceObject();
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            m_pT_File->mfDoDeleteKeywordsSQL(selected.get());
            const std::shared_ptr<MCObCollection> changes = trans.mfCommitTrans();
            mfDoDBUpdate(changes.get());
        }
        // The list itself is not edited here; mfShowT_FileInfo is what rebuilds it.
        mfSetState();
    });
}

void CQRVKMAFPFilePropertyBase::OnKeywordadd()
{
    CQRVKMAFPKeywordDlg::MfDoModal(mfHolder(), m_nMode, m_pFolders.get());
    mfSetState();
}

BOOL CQRVKMAFPFilePropertyBase::mfIsPasteKeyword(QRVKDDDataObject* data)
{
    if (!m_pT_File || !data || data->mfGetHeader() != QRVKDD_KIND_KEYWORDS) {
        return false;
    }
    QWidget* const list = m_pKeywordList->GetWidget();
    QWidget* const owner = QRVKDDDataSource::mm_NowDragOwner;
    // Keywords dragged from this pane's own list are refused, as the file has them already.
    // Without a drag owner the data is accepted.
    return !(owner && (owner == list || list->isAncestorOf(owner)));
}

void CQRVKMAFPFilePropertyBase::mfDoPasteKeyword(QRVKDDDataObject* data)
{
    MfCatchLadder([&] {
        MCObCollection carried;
        data->mfGetData(carried);
        if (!m_pT_File) {
            return;
        }
        // Only keywords become links, whatever else the data carried.
        MCObCollection keywords(std::make_unique<CObList>(), 0, nullptr, false);
        for (MCObIterator it(&carried); !it.mfIsOver(); it.mfNext()) {
            if (auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(it.mfGetObject())) {
                keywords.mfAdd(keyword);
            }
        }
        // Leaves before the update lock is taken when the data held no keyword at all.
        if (keywords.mfGetEntry() == 0) {
            return;
        }
        QRVKDIDirSpacePtr space = m_pT_File->mfGetDirSpaceObject();
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        m_pT_File->mfDoInsertKeywordsSQL(&keywords);
        const std::shared_ptr<MCObCollection> changes = trans.mfCommitTrans();
        mfDoDBUpdate(changes.get());
    });
}

std::unique_ptr<QRVKDDDataSource> CQRVKMAFPFilePropertyBase::mfCopyKeyword()
{
    auto source = std::make_unique<QRVKDDDataSource>(0);
    const std::unique_ptr<MCObCollection> selected = MfSelectedKeywords(m_pKeywords.get(), *m_pKeywordList);
    for (MCObIterator it(selected.get()); !it.mfIsOver(); it.mfNext()) {
        // The source gets clones because a refresh replaces m_pKeywords, and the data may be
        // wanted after that. Release hands each clone over to the source.
        source->mfAdd(static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->mfClone().release());
    }
    // Follows the adding, so that the whole selection is included. The kind given here is the one
    // mfIsPasteKeyword asks for.
    source->mfCacheData(QRVKDD_KIND_KEYWORDS);
    return source;
}

bool CQRVKMAFPFilePropertyBase::mfCanCopyOrDelete() const
{
    QWidget* const list = m_pKeywordList->GetWidget();
    QWidget* const focus = QApplication::focusWidget();
    // The focus may be on the list or on a child of it. While it is in the comment, the keyword
    // commands stay out of reach.
    const bool inList = focus && (focus == list || list->isAncestorOf(focus));
    return inList && m_pKeywordList->GetSelectedCount() > 0;
}

bool CQRVKMAFPFilePropertyBase::mfCanPaste()
{
    QWidget* const list = m_pKeywordList->GetWidget();
    QWidget* const focus = QApplication::focusWidget();
    // Tested first, so the clipboard is not opened for a key pressed elsewhere.
    if (!focus || !(focus == list || list->isAncestorOf(focus))) {
        return false;
    }
    QRVKDDDataObject data;
    return data.mfAttachClipboard() && mfIsPasteKeyword(&data);
}

void CQRVKMAFPFilePropertyBase::OnEditCopy()
{
    mfCopyKeyword()->SetClipboard();
}

void CQRVKMAFPFilePropertyBase::OnEditPaste()
{
    QRVKDDDataObject data;
    // Only what the pane would accept: the shortcut reaches here without the state check.
    if (data.mfAttachClipboard() && mfIsPasteKeyword(&data)) {
        mfDoPasteKeyword(&data);
    }
}

void CQRVKMAFPFilePropertyBase::mfShowContextMenu(int32_t screenX, int32_t screenY)
{
    QMenu menu(this);
    // The part after the tab is only shown as a hint; the keys themselves are handled in
    // eventFilter.
    QAction* copy = menu.addAction("&Copy\tCtrl+C");
    QAction* paste = menu.addAction("&Paste\tCtrl+V");
    QAction* remove = menu.addAction("&Delete\tDel");
    QRVKDDDataObject data;
    // The clipboard may change while the menu is open, which is why OnEditPaste attaches and tests
    // it again.
    paste->setEnabled(data.mfAttachClipboard() && mfIsPasteKeyword(&data));
    const bool selected = m_pKeywordList->GetSelectedCount() > 0;
    copy->setEnabled(selected);
    remove->setEnabled(selected);
    // Null when the menu is dismissed, and then none of the branches below applies.
    QAction* chosen = menu.exec(QPoint(screenX, screenY));
    if (chosen == copy) {
        OnEditCopy();
    } else if (chosen == paste) {
        OnEditPaste();
    } else if (chosen == remove) {
        OnEditDelete();
    }
}

void CQRVKMAFPFilePropertyBase::ChangeSelected()
{
    MfCatchLadder([this] { mfSetState(); });
}

void CQRVKMAFPFilePropertyBase::DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, int32_t id1, double id2)
{
    MfCatchLadder([&] {
        // Nothing is drawn for an id that is no longer among the keywords.
        if (QRVKDI_T_Keyword* keyword = QRVKDI_T_Keyword::MfGetItem(m_pKeywords.get(), id1, id2)) {
            keyword->mfDrawIcon(dc, CRect(left, top, right, bottom));
        }
    });
}

void CQRVKMAFPFilePropertyBase::GetItemName(int32_t id1, double id2, Variant& retval)
{
    // An unknown id leaves the return value as the caller set it.
    if (QRVKDI_T_Keyword* keyword = QRVKDI_T_Keyword::MfGetItem(m_pKeywords.get(), id1, id2)) {
        retval = Variant::FromBstr(keyword->m_strViewName);
    }
}

void CQRVKMAFPFilePropertyBase::IsCopyData(VARIANT_BOOL& bOk)
{
    bOk = m_pKeywordList->GetSelectedCount() > 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

void CQRVKMAFPFilePropertyBase::IsDeleteData(VARIANT_BOOL& bOk)
{
    // A drag never removes keywords from the file.
    bOk = VARIANT_FALSE;
}

void CQRVKMAFPFilePropertyBase::IsPasteData(const QMimeData* data, int32_t, int32_t& drEffect, int32_t,
                                            int32_t, VARIANT_BOOL& bOk)
{
    MfCatchLadder([&] {
        QRVKDDDataObject object;
        object.mfAttachDataObject(data);
        bOk = mfIsPasteKeyword(&object) ? VARIANT_TRUE : VARIANT_FALSE;
        if (bOk) {
            // The copy effect: the keywords are linked to this file and the source keeps its own.
            // A refused drag leaves the effect as it came.
            drEffect = 1;
        }
    });
}

void CQRVKMAFPFilePropertyBase::OnDrop(const QMimeData* data, int32_t, int32_t, int32_t, VARIANT_BOOL&)
{
    QRVKDDDataObject object;
    object.mfAttachDataObject(data);
    // mfDoPasteKeyword picks out the keywords itself, so a drop that carries none changes nothing.
    mfDoPasteKeyword(&object);
}

void CQRVKMAFPFilePropertyBase::ShowContextMenu(int32_t screenX, int32_t screenY)
{
    MfCatchLadder([&] { mfShowContextMenu(screenX, screenY); });
}

void CQRVKMAFPFilePropertyBase::mfOnNotifyDBUpdate(double, DWORD, MCObCollection* buckets)
{
    // The shown record belongs to the pane's thread; other threads change no comment or keyword.
    if (!m_pT_File || QThread::currentThread() != thread()) {
        return;
    }
    MfCatchLadder([&] {
        MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 100, 100);
        // Brings the held record up to date and tells whether the changes concerned it. Only that
        // answer is used; the array is dropped.
        if (m_pT_File->mfMainteCollection(buckets, changes)) {
            const HWND self = MfGetWindowHandle(this);
            // A refresh still waiting is replaced, so a run of notifications ends in one reload.
            // Posting it also lets the notifying code finish before the record is read again.
            MfRemovePostedMessages(self, WM_QRVKMAFP_REFRESH);
            PostMessage(self, std::make_unique<QEvent>(MfMessageEventType(WM_QRVKMAFP_REFRESH)));
        }
    });
}

void CQRVKMAFPFilePropertyBase::mfRefresh()
{
    if (!m_pT_File) {
        return;
    }
    QRVKDIDirSpacePtr space = m_pT_File->mfGetDirSpaceObject();
    QRVKDBConnection* connection = space->mfGetConnection();
    if (connection->mfInTrans()) {
        // Reopening would end the transaction under its owner: look again once it has ended.
        QTimer::singleShot(kRefreshRetryMs, this, [this] {
            PostMessage(MfGetWindowHandle(this),
                        std::make_unique<QEvent>(MfMessageEventType(WM_QRVKMAFP_REFRESH)));
        });
        return;
    }
    // Comes before the reading, so that the reload works on the reopened connection.
    connection->mfReOpen();
    mfShowT_FileInfo(0);
    // The list has just been filled anew, so Remove has to follow its present selection.
    mfSetState();
}

bool CQRVKMAFPFilePropertyBase::event(QEvent* event)
{
    if (event->type() == MfMessageEventType(WM_QRVKMAFP_REFRESH)) {
        MfCatchLadder([this] { mfRefresh(); });
        // The message is used up here; every other event goes on to QDialog.
        return true;
    }
    return QDialog::event(event);
}

void CQRVKMAFPFilePropertyBase::keyPressEvent(QKeyEvent* event)
{
    // QDialog closes on Escape and presses its default button on Enter. Its handler gets only the
    // keys the helper has not taken.
    if (!MfKeepEnterAndEscape(event)) {
        QDialog::keyPressEvent(event);
    }
}

void CQRVKMAFPFilePropertyBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Every change of size runs the whole layout again from the pane's current width and height.
    mfLayout();
}
