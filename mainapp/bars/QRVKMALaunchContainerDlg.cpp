/*
 * Shows the printer, the mail client and the launch-list programs as items of a thumbnail control,
 * and acts on drops and double clicks on them. The first showing adds the items; after that the
 * control calls back for names and icons and reports clicks and drops by item id. For programs the
 * second id is the line number in the launch list held here, so list and items must be replaced
 * together. A drop is unpacked into records and goes to printing, mailing or program launching,
 * where image documents may first become text files for an editor.
 */
#include "mainapp/bars/QRVKMALaunchContainerDlg.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "mainapp/bars/QRVKMALaunchTargets.h"
#include "mainapp/filing/QRVKMARecognition.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMAShell.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_SearchText.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPainter>
#include <QPainterPath>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// This one size sets the drawn pixmaps, the control's thumbnails and the rectangle DrawItem paints
// into. The shapes in drawnIcon use fixed coordinates that reach up to 29, so a smaller side would
// cut them off and a larger one leave them in the upper left corner.
constexpr int kIconSide = 32;

// The icons drawn where the desktop's theme has none: a printer, a letter, a program window.
QIcon drawnIcon(int32_t kind)
{
    QPixmap pixmap(kIconSide, kIconSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    if (kind == QRVKMALaunchContainerDlg::kPrinter) {
        // The shapes overlap and later ones cover earlier ones: the sheet going in spans y 3 to
        // 13, the body painted from y 12 hides its lower edge, and the sheet coming out is laid
        // over the body from y 20.
        painter.setBrush(Qt::white);
        painter.drawRect(9, 3, 14, 10);
        painter.setBrush(QColor(120, 130, 150));
        painter.drawRoundedRect(3, 12, 26, 11, 2, 2);
        painter.setBrush(Qt::white);
        painter.drawRect(8, 20, 16, 9);
    } else if (kind == QRVKMALaunchContainerDlg::kMail) {
        painter.setBrush(QColor(250, 240, 200));
        painter.drawRect(3, 8, 26, 17);
        // The flap runs from one top corner of the envelope down to (16, 18) and up to the other
        // corner at (29, 8), so it has to follow any change of the rectangle drawn before it.
        QPainterPath flap;
        flap.moveTo(3, 8);
        flap.lineTo(16, 18);
        flap.lineTo(29, 8);
        painter.drawPath(flap);
    } else {
        painter.setBrush(Qt::white);
        painter.drawRect(3, 5, 26, 22);
        painter.setBrush(QColor(70, 110, 180));
        painter.drawRect(3, 5, 26, 6);
    }
    return QIcon(pixmap);
}

// An icon of the desktop's theme, else the drawn one.
QIcon themedIcon(const char* name, int32_t kind)
{
    const QString themed = QString::fromLatin1(name);
    return QIcon::hasThemeIcon(themed) ? QIcon::fromTheme(themed) : drawnIcon(kind);
}

// A program's icon: a ".desktop" entry's own, else the drawn program icon.
QIcon programIcon(const CString& path)
{
    if (path.ToQString().endsWith(QStringLiteral(".desktop"))) {
        QFile file(path.ToQString());
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // At most 256 KB are read, and the first line beginning with "Icon=" decides, whatever
            // section it stands in. "Icon=gimp" gives "gimp" after the five characters of the key
            // and is looked up in the theme; an absolute path is loaded as a file. If that yields
            // no icon, the search stops and the drawn program icon is used.
            for (const QByteArray& raw : file.read(256 * 1024).split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(QStringLiteral("Icon="))) {
                    const QString name = line.mid(5).trimmed();
                    const QIcon icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
                    if (!icon.isNull()) {
                        return icon;
                    }
                    break;
                }
            }
        }
    }
    return drawnIcon(QRVKMALaunchContainerDlg::kProgram);
}

void launchUnspecifiedError()
{
    CString text;
    MfMessageBox(QRVKMA_IDS_UNSPECIFIEDERROR, text, MB_OK | MB_ICONWARNING);
}

// The text file's name, reserved: made empty and exclusively, so no file of that name is written
// over. Unless kept, the file goes again when the reservation ends (a failure, an exception).
class ReservedFile
{
public:
    explicit ReservedFile(const CString& path) : m_path(path)
    {
        // O_EXCL makes the creation fail when the name is already taken, even if another program
        // took it after the name was picked. The constructor then throws, so the destructor
        // doesn't run and the other file is not deleted.
        const int fd = ::open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            CFileException::ThrowOsError(errno, path);
        }
        ::close(fd);
    }
    ~ReservedFile()
    {
        if (!m_bKept) {
            ::unlink(m_path.GetString());
        }
    }
    ReservedFile(const ReservedFile&) = delete;
    ReservedFile& operator=(const ReservedFile&) = delete;
    // Call this only when the text is completely written, because from then on the destructor
    // leaves the file in place.
    const CString& Keep()
    {
        m_bKept = true;
        return m_path;
    }

private:
    CString m_path;
    bool m_bKept = false;
};

} // namespace

QRVKMALaunchContainerDlg::EngineOfRun::~EngineOfRun() = default;

QRVKMAOcrEngine* QRVKMALaunchContainerDlg::EngineOfRun::mfGet()
{
    // The flag is set before the engine is requested, so a null result or an exception is
    // remembered too, and a run over many images asks once rather than once for each document. The
    // engine belongs to this object; callers get a plain pointer valid as long as the run.
    if (!m_bAsked) {
        m_bAsked = true;
        m_engine = QRVKMAOcrEngine::MfGetOCREngineBySetting(m_pOwner);
    }
    return m_engine.get();
}

QRVKMALaunchContainerDlg::QRVKMALaunchContainerDlg(QWidget* parent) : QRVKMABarDlgBase(IDD, parent)
{
    m_pGroup = new QGroupBox(this);
    m_pGroup->setObjectName(QString::number(IDC_GROUP));
    // A failure to create the control is reported and leaves the pointer null. The constructor
    // then returns early, which is why the other methods test m_pControl before using it.
    try {
        m_pControl = MfCreateControl<IQRVKOXIV>(CLSID_QRVKOXIV, this);
    } catch (...) {
        // Without the control the bar stays empty; the program goes on.
        MfReportCurrentException();
        m_pControl = nullptr;
    }
    if (!m_pControl) {
        return;
    }
    m_pControl->GetWidget()->setObjectName(QString::number(IDC_LAUNCH));
    m_pControl->SetForeColor(0x00000000);
    m_pControl->SetBackColor(0x00FFFFFF);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    m_pControl->SetFont(font);
    m_pControl->SetBorderStyle(0);
    m_pControl->SetViewName(0);
    m_pControl->SetThumbnailSize(kIconSide);
    m_pControl->SetFrameSize(4);
    m_pControl->SetNameMgn(0);
    m_pControl->SetNameFrameType(0);
    m_pControl->SetThumbnailFrameType(0);
    m_pControl->SetFrameType(0);
    m_pControl->SetSelectedFrameColor(0x8000000C);
    m_pControl->SetEditable(0);
    m_pControl->SetSelectedNameColor(0x00FFFFFF);
    m_pControl->SetEveryVScroll(0);
    m_pControl->SetAjustWindowSize(0);
    m_pControl->SetAjustItemScroll(0);
    m_pControl->SetShowIcon(0);
    m_pControl->SetShowImageSel(0);
    m_pControl->SetImageCountTextFrameType(0);
    m_pControl->SetImageCountTextForeColor(0x00000000);
    m_pControl->SetImageCountTextBackColor(0x00C0C0C0);
    m_pControl->SetEveryShowImageCount(0);
    m_pControl->SetImageCountArrowRepeatInterval(200);
    m_pControl->SetImageCountArrowRepeatStart(500);
    // The sink is attached after the appearance is set, so this object gets no events from a
    // control that is only half configured. The destructor detaches it again, since the control
    // would otherwise hold a pointer to a destroyed sink.
    m_pControl->SetEventSink(this);
}

QRVKMALaunchContainerDlg::~QRVKMALaunchContainerDlg()
{
    if (m_pControl) {
        m_pControl->SetEventSink(nullptr);
    }
}

void QRVKMALaunchContainerDlg::showEvent(QShowEvent* event)
{
    QRVKMABarDlgBase::showEvent(event);
    // The pane can be shown many times, but filling it again would add the printer and mail items
    // a second time.
    if (!m_bInitialized) {
        OnInitDialog();
    }
}

void QRVKMALaunchContainerDlg::resizeEvent(QResizeEvent* event)
{
    QRVKMABarDlgBase::resizeEvent(event);
    // The group box starts 8 pixels above the pane and is 8 pixels taller, so its top edge is out
    // of sight while its bottom still meets the pane's. The control sits inside the frame: in a
    // pane of 200 by 100 it gets 196 by 96 at (1, 2).
    m_pGroup->setGeometry(0, -8, width(), height() + 8);
    if (m_pControl) {
        m_pControl->GetWidget()->setGeometry(1, 2, width() - 4, height() - 4);
    }
}

void QRVKMALaunchContainerDlg::OnInitDialog()
{
    // Set before the loading, so an exception in one of the three steps doesn't make the next
    // showing start over and add items twice. The steps share one catch block: if the first
    // throws, the later ones are skipped.
    m_bInitialized = true;
    MfCatchLadder([this] {
        mfAddPrinterItem();
        mfAddMailItem();
        mfLoadLaunchList();
    });
}

BOOL QRVKMALaunchContainerDlg::mfAddPrinterItem()
{
    if (!m_pControl || MfGetPrinterNames().isEmpty()) {
        return 0;
    }
    m_pControl->AddItem(kPrinter, 0, 1, 1);
    return 1;
}

BOOL QRVKMALaunchContainerDlg::mfAddMailItem()
{
    CString file;
    QIcon icon;
    if (!m_pControl || !MfGetMailClientIcon(file, icon)) {
        return 0;
    }
    m_pControl->AddItem(kMail, 0, 1, 1);
    return 1;
}

BOOL QRVKMALaunchContainerDlg::mfLoadLaunchList()
{
    // The old items must go while the old list still exists, as its length tells which line
    // numbers may be in use. Numbers whose line was never shown are included in the loop.
    if (m_pLaunchList && m_pControl) {
        for (int32_t n = 1; n <= m_pLaunchList->mfGetEntry(); ++n) {
            m_pControl->DeleteItem(kProgram, n);
        }
    }
    m_pLaunchList = std::make_unique<MCObCollection>();
    QRVKEVIF().mfGetSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, *m_pLaunchList);
    if (!m_pControl) {
        return 0;
    }
    int32_t n = 0;
    for (MCObIterator it(m_pLaunchList.get()); !it.mfIsOver(); it.mfNext()) {
        ++n;
        CString name, path;
        if (MfSplitLaunchLine(static_cast<MCStringObject*>(it.mfGetObject())->m_str, name, path) &&
            MfIsExistFile(path)) {
            m_pControl->AddItem(kProgram, n, 1, 1);
        }
    }
    return 1;
}

// Walks the list and counts every line from 1, as mfLoadLaunchList does; both must number the
// lines alike, or a click would start the wrong program. Only the split is checked here, not
// whether the program still exists.
CString QRVKMALaunchContainerDlg::mfGetProgramPath(int32_t line) const
{
    if (!m_pLaunchList || line < 1) {
        return CString();
    }
    int32_t n = 0;
    for (MCObIterator it(m_pLaunchList.get()); !it.mfIsOver(); it.mfNext()) {
        if (++n == line) {
            CString name, path;
            return MfSplitLaunchLine(static_cast<MCStringObject*>(it.mfGetObject())->m_str, name, path)
                       ? path
                       : CString();
        }
    }
    return CString();
}

void QRVKMALaunchContainerDlg::mfOnNotifyRefreshWindow(double, DWORD)
{
    MfCatchLadder([this] {
        const CWaitCursor wait;
        if (m_pControl) {
            m_pControl->Refresh();
        }
    });
}

void QRVKMALaunchContainerDlg::GetItemName(int32_t id1, double id2, int32_t, Variant& retval)
{
    MfCatchLadder([&] {
        CString name;
        if (id1 == kPrinter) {
            name = MfGetDefaultPrinter(1);
        } else if (id1 == kMail) {
            name = MfGetDefaultMailClient();
        } else if (id1 == kProgram && m_pLaunchList) {
            // The same line count as in mfGetProgramPath, here for the name part. A number beyond
            // the list leaves the name empty.
            int32_t n = 0;
            for (MCObIterator it(m_pLaunchList.get()); !it.mfIsOver(); it.mfNext()) {
                CString path;
                if (++n == static_cast<int32_t>(id2)) {
                    MfSplitLaunchLine(static_cast<MCStringObject*>(it.mfGetObject())->m_str, name, path);
                    break;
                }
            }
        }
        retval = Variant::FromBstr(name);
    });
}

QIcon QRVKMALaunchContainerDlg::mfIconOf(int32_t id1, double id2) const
{
    if (id1 == kPrinter) {
        return themedIcon("printer", kPrinter);
    }
    if (id1 == kMail) {
        CString file;
        QIcon icon;
        if (!MfGetMailClientIcon(file, icon)) {
            return QIcon();
        }
        // A mail client can be found without any usable icon, so success with a null icon falls
        // back to the drawn letter. Only a missing client gives no icon at all.
        return icon.isNull() ? drawnIcon(kMail) : icon;
    }
    if (id1 == kProgram) {
        const CString path = mfGetProgramPath(static_cast<int32_t>(id2));
        return path.IsEmpty() ? QIcon() : programIcon(path);
    }
    return QIcon();
}

void QRVKMALaunchContainerDlg::DrawItem(CDC* dc, int32_t left, int32_t top, int32_t, int32_t, int32_t id1,
                                        double id2, int32_t)
{
    MfCatchLadder([&] {
        const QIcon icon = mfIconOf(id1, id2);
        if (!icon.isNull() && dc && dc->GetPainter()) {
            // The icon is painted at the item's upper left corner in the fixed thumbnail size; the
            // right and bottom edges passed in are not used.
            icon.paint(dc->GetPainter(), QRect(left, top, kIconSide, kIconSide));
        }
    });
}

void QRVKMALaunchContainerDlg::ChangeSelected()
{
    MfCatchLadder([this] {
        // A single choice is left alone. With two or more, each chosen entry is deselected, the
        // latest one too, so nothing stays chosen.
        if (!m_pControl || m_pControl->GetSelectedCount() < 2) {
            return;
        }
        // The bar never keeps more than one entry chosen.
        MCArrayTOBJECT selected(std::make_unique<MCBigMemory>(0), 0, 10);
        m_pControl->GetSelectedsList(&selected);
        // The loop runs over a list filled beforehand, so deselecting entries doesn't shift what
        // is still to be visited. In it wSpaceId carries an item's first id and dKey its second.
        for (int32_t i = 0; i < selected.mfGetEntry(); ++i) {
            m_pControl->SelectItem(selected[i].wSpaceId, selected[i].dKey, 0);
        }
    });
}

void QRVKMALaunchContainerDlg::ShowContextMenu(int32_t, int32_t)
{
    MfCatchLadder([this] {
        QRVKEVSetupDlg sheet(CString(), MfGetMainWindow());
        MfQRVKEVDoModalSetupDlg(&sheet, QRVKEVSetupDlg::PAGE_APP, QRVKEVSetupDlg::PAGE_APP);
        // The list is read again however the settings sheet was closed, because its result is not
        // looked at.
        mfLoadLaunchList();
    });
}

void QRVKMALaunchContainerDlg::IsPasteData(const QMimeData* data, int32_t, int32_t& drEffect, int32_t,
                                           int32_t, VARIANT_BOOL& bOk)
{
    // Refusal is set outside the guarded block, so an exception while the data is examined leaves
    // the drop refused.
    bOk = 0;
    MfCatchLadder([&] {
        if (MfIsDocumentDrop(data)) {
            drEffect = 1;
            bOk = 1;
        }
    });
}

void QRVKMALaunchContainerDlg::OnDrop(const QMimeData* data, int32_t, int32_t x, int32_t y, VARIANT_BOOL&)
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        int32_t id1 = 0;
        double id2 = 0;
        // The data is checked again here, independently of IsPasteData. A drop that hits no item
        // does nothing.
        if (m_pControl && MfIsDocumentDrop(data) && m_pControl->HitTest(x, y, id1, id2)) {
            mfDropOn(data, id1, id2);
        }
    });
}

void QRVKMALaunchContainerDlg::mfDropOn(const QMimeData* data, int32_t id1, double id2)
{
    QRVKDDDataObject object;
    object.mfAttachDataObject(data);
    MCObCollection records;
    object.mfGetData(records);
    if (id1 == kPrinter) {
        MfPrintDocuments(MfGetMainWindow(), &records);
    } else if (id1 == kMail) {
        MfMailDocuments(&records);
    } else if (id1 == kProgram && m_pLaunchList) {
        const CString program = mfGetProgramPath(static_cast<int32_t>(id2));
        if (!program.IsEmpty()) {
            // One engine serves the whole drop, including the members of combinations, and is
            // released when the launch returns. It is only obtained if an image without stored
            // text turns up.
            EngineOfRun engine(MfGetMainWindow());
            mfLaunchDocuments(engine, &records, program, QRVKEVIF::MfIsEditer(program.GetString()));
        }
    }
}

void QRVKMALaunchContainerDlg::DblClick()
{
    MfCatchLadder([this] {
        if (!m_pControl || m_pControl->GetSelectedCount() != 1) {
            return;
        }
        MCArrayTOBJECT selected(std::make_unique<MCBigMemory>(0), 0, 10);
        m_pControl->GetSelectedsList(&selected);
        if (selected.mfGetEntry() < 1) {
            return;
        }
        const int32_t id1 = selected[0].wSpaceId;
        // Stays 1 when nothing was tried, such as a program line without a path, so the error box
        // appears only after a start that failed.
        BOOL started = 1;
        if (id1 == kPrinter) {
            MfRunPrintSetup(MfGetMainWindow());
        } else if (id1 == kMail) {
            CString file;
            QIcon icon;
            if (MfGetMailClientIcon(file, icon)) {
                started = MfStartProgram(file, {});
            }
        } else if (id1 == kProgram) {
            const CString program = mfGetProgramPath(static_cast<int32_t>(selected[0].dKey));
            if (!program.IsEmpty()) {
                started = MfStartProgram(program, {});
            }
        }
        if (!started) {
            MfShowLastErrorBox();
        }
    });
}

BOOL QRVKMALaunchContainerDlg::mfLaunchDocuments(EngineOfRun& engine, MCObCollection* records,
                                                 const CString& program, BOOL isEditor)
{
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        CObject* object = it.mfGetObject();
        if (!object || !object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_File))) {
            continue;
        }
        // A combination passes the test for a document record too, so it has to be recognised
        // first and opened up by recursion. For A, a combination of B and C, then D, the program
        // starts four times in that order.
        if (object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_FileVC))) {
            if (!mfLaunchDocuments(engine, static_cast<QRVKDI_T_FileVC*>(object)->mfGetT_Files(), program,
                                   isEditor)) {
                // An unreadable text inside a combination ends the outer run as well: if B fails
                // this way, neither C nor D is started.
                return 0;
            }
            continue;
        }
        auto* record = static_cast<QRVKDI_T_File*>(object);
        CString path = record->mfGetFullPath();
        if (isEditor && record->mfIsImageDataFile() && QRVKEVIF::MfIsImageFile(path.GetString())) {
            bool unreadable = false;
            path = mfMakeTextFile(engine, *record, path, unreadable);
            if (unreadable) {
                return 0;
            }
            // No text file could be made for this document, so it is passed over and the run
            // continues with the next. A failed start further down likewise shows its box without
            // ending the run.
            if (path.IsEmpty()) {
                continue;
            }
        }
        // The path is one argument as it stands: no quoting, nothing a name could add.
        if (!MfStartProgram(program, {path.ToQString()})) {
            MfShowLastErrorBox();
        }
    }
    return 1;
}

CString QRVKMALaunchContainerDlg::mfMakeTextFile(EngineOfRun& engine, QRVKDI_T_File& record,
                                                 const CString& path, bool& unreadable)
{
    unreadable = false;
    QRVKDI_T_SearchText* stored = record.mfGetSearchText();
    // The stored text has priority, and the engine is not even requested when there is one.
    QRVKMAOcrEngine* ocr = stored ? nullptr : engine.mfGet();
    if (!stored && !ocr) {
        return CString();
    }
    // The text file and the stored text go into the document's folder: not while another program
    // holds it on the network.
    if (!MfCheckFolderUsable(record.mfGetDirSpaceObject(), 1)) {
        return CString();
    }
    const CString textPath = MfMakeTextFileName(path);
    // From here every way out other than through Keep removes the file again, exceptions included.
    // The reservation must come before the text is written, because both branches write into the
    // file it has created.
    ReservedFile reserved(textPath);
    if (stored) {
        // The reservation has made the file, so it is opened for writing without being created.
        // Declared after the reservation, it is also closed before an unkept file is deleted.
        CFile file(textPath.GetString(), CFile::modeWrite);
        file.Write(stored->m_strSrchTxt.GetString(), static_cast<uint32_t>(stored->m_strSrchTxt.GetLength()));
        return reserved.Keep();
    }
    if (!MfRecognizeImageFile(ocr, path.GetString(), textPath.GetString(), 0)) {
        // Nothing was read: the document keeps its text and no empty file stays beside it.
        MfShowRecognitionError(ocr->mfGetErrorString());
        return CString();
    }
    QRVKDI_T_SearchText text(record.mfGetDirSpace());
    // The recognised text is read back from the file into a record of the document's own space. If
    // that fails, the text file goes and unreadable tells mfLaunchDocuments to end the run.
    if (!MfReadTextFile(textPath.GetString(), &text)) {
        launchUnspecifiedError();
        unreadable = true;
        return CString();
    }
    // The text is stored before the file is kept, so an exception while storing it removes the
    // file.
    MfStoreSearchText(&record, &text, this);
    return reserved.Keep();
}
