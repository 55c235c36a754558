/*
 * Shows scanned pages for choosing, turning and saving, with pages numbered from 1 and that number
 * serving as list index plus one and as the item's second id in the view. mfSetup has to run
 * before the first show, because setVisible then fills the controls once from the page list it
 * left. Painting loads thumbnails on demand, and rotation rewrites a page file, renews its
 * thumbnail and empties the loaded copy. Save picks one of three writers by format; each refuses
 * an existing target and records its results in m_colSaved, from which the list file is then
 * written. Work started by events runs inside MfCatchLadder, so a throw skips the remaining steps
 * of that action.
 */
#include "imaging/QRVKIMTwainDlg.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MCString.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCStringObject.h"
#include "COMDLL/mc/MCObIterator.h"
#include "imaging/QRVKIMDialogKit.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/QRVKIMPdf.h"
#include "imaging/QRVKIMTwain.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CDC.h"
#include "platform/win/PosixFile.h"
#include "platform/win/ReplacingFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

QPushButton* pushButton(QWidget* parent, int id, const char* text, int x, int y, int w, int h)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(id));
    button->setGeometry(MfDialogUnits(parent, x, y, w, h));
    // Qt lets a focused auto-default button take over the Enter key. With that off, Save stays the
    // default button even after Rotation or Cancel had the focus.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* checkBox(QWidget* parent, int id, const char* text, int x, int y, int w, int h)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::number(id));
    box->setGeometry(MfDialogUnits(parent, x, y, w, h));
    return box;
}

// True for whatever has this exact path, name and extension included; the entry's details are
// dropped.
bool exists(const CString& path)
{
    FindFileEntry entry;
    return MfStatEntry(path.GetString(), entry);
}

} // namespace

QRVKIMTwainDlg::QRVKIMTwainDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("TWAIN"));
    setFixedSize(MfDialogUnits(this, 0, 0, 323, 204).size());

    m_cmbFormat = MfDropDownList(this, IDC_IMAGEFORMAT, 7, 3, 68);
    m_cmbCompression = MfDropDownList(this, IDC_COMPRESSION, 75, 3, 92);
    m_chkCombination = checkBox(this, IDC_COMBINATION, "Combination", 172, 5, 55, 8);
    m_cmbRotation = MfDropDownList(this, IDC_ROTATIONANGLE, 229, 3, 54);
    m_btnRotation = pushButton(this, IDC_ROTATION, "Rotation", 285, 2, 35, 13);
    MfStaticText(this, "Document Name", 5, 173, 58, 10);
    m_edtDocName = new QLineEdit(this);
    m_edtDocName->setObjectName(QString::number(IDC_DOCNAME));
    m_edtDocName->setGeometry(MfDialogUnits(this, 68, 171, 148, 12));
    m_chkOCR = checkBox(this, IDC_OCR, "Do character recognition.", 3, 189, 201, 12);
    m_btnOK = pushButton(this, 1, "Save", 218, 186, 50, 14);
    m_btnOK->setDefault(true);
    QPushButton* cancel = pushButton(this, 2, "Cancel", 270, 186, 50, 14);
    // The order of these entries must match kAngles in OnRotation, which is indexed by the current
    // row.
    for (const char* angle : {"90° (Right)", "90° (Left)", "180°"}) {
        m_cmbRotation->addItem(QString::fromUtf8(angle));
    }

    // The thumbnail view comes by its class id; without it the pages can still be saved.
    MfCatchLadder([this] {
        // If Create throws, the sink is not set and the widget stays null, which the plain frame
        // below makes up for. The frame takes the same place and object name, so the layout is the
        // same either way.
        m_ctlImage.Create(this);
        m_ctlImage.GetControl()->SetEventSink(this);
    });
    QWidget* view = m_ctlImage.GetWidget();
    if (view == nullptr) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        view = frame;
    }
    view->setObjectName(QString::number(IDC_IMAGE));
    view->setGeometry(MfDialogUnits(this, 1, 23, 321, 146));

    connect(m_btnOK, &QPushButton::clicked, this, &QRVKIMTwainDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QRVKIMTwainDlg::reject);
    connect(m_btnRotation, &QPushButton::clicked, this, [this] { OnRotation(); });
}

QRVKIMTwainDlg::~QRVKIMTwainDlg()
{
    // The control outlives this object's members while its parent window ends: no event reaches
    // a dialog that is going.
    if (m_ctlImage.GetControl()) {
        m_ctlImage.GetControl()->SetEventSink(nullptr);
    }
}

// The list is cloned, so later changes to the caller's collection do not alter the pages here.
// Null is accepted for each argument: no list means no pages, and null strings become empty. The
// image objects and view items are built once, at the first show, so a later call would leave them
// out of step with the new list.
void QRVKIMTwainDlg::mfSetup(const char* folder, MCObCollection* pageFiles, const char* listFile)
{
    m_pPageFiles = pageFiles ? pageFiles->mfClone() : nullptr;
    m_strFolder = folder ? folder : "";
    m_strListFile = listFile ? listFile : "";
}

void QRVKIMTwainDlg::setVisible(bool visible)
{
    if (visible && !m_bInitialized) {
        // Set before the work, so a failed or re-entered setup is not run a second time, which
        // would add the combo entries and items again. Setup precedes the base call so that the
        // dialog appears already filled.
        m_bInitialized = true;
        MfCatchLadder([this] { OnInitDialog(); });
    }
    QDialog::setVisible(visible);
}

// Zero without a list, so loops over the pages do nothing and the combination box stays disabled.
int32_t QRVKIMTwainDlg::mfPageCount() const
{
    return m_pPageFiles ? m_pPageFiles->mfGetEntry() : 0;
}

// Takes the page number from 1 and gives an empty string when there is no list or the entry is not
// a string object.
CString QRVKIMTwainDlg::mfPageFile(int page) const
{
    const auto* entry =
        m_pPageFiles ? dynamic_cast<const MCStringObject*>((*m_pPageFiles)[page - 1]) : nullptr;
    return entry ? entry->m_str : CString();
}

void QRVKIMTwainDlg::OnInitDialog()
{
    m_cmbRotation->setCurrentIndex(0);
    for (const int id : {QRVKIM_IDS_TIFF, QRVKIM_IDS_PNG, QRVKIM_IDS_BMP, QRVKIM_IDS_JPEG}) {
        MfAddIdsItem(m_cmbFormat, id);
    }
    MfSelectValue(m_cmbFormat, QRVKIM_IDS_TIFF);
    MfAddIdsItem(m_cmbFormat, QRVKIM_IDS_MULTITIFF);
    MfAddIdsItem(m_cmbFormat, QRVKIM_IDS_PDF);
    QRVKIMImage::MfSetJpegCompressionCombo(*m_cmbCompression);
    m_chkCombination->setChecked(true);

    CString ocr;
    // FALSE is the fallback for a missing setting; the comparison ignores case, and any text other
    // than TRUE leaves the box clear.
    QRVKEVIF().mfRead(QRVKEVKey::OCRWithTWAIN, "FALSE", ocr,
                      QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
    m_chkOCR->setChecked(ocr.CompareNoCase("TRUE") == 0);

    if (m_pPageFiles) {
        m_pImages = std::make_unique<MCObCollection>();
        for (int32_t page = 1; page <= mfPageCount(); ++page) {
            auto image = std::make_unique<QRVKIMImage>(nullptr, page);
            // Added before release: if mfAdd throws, the unique_ptr still frees the image.
            // Afterwards the collection holds it. The objects start empty and are filled by
            // mfLoadImage at the first paint.
            m_pImages->mfAdd(image.get());
            image.release();
            if (m_ctlImage.IsBound()) {
                // The item's key is 0 and the page number. Painting, selection and refresh all
                // rely on this pair to find the page again.
                m_ctlImage.AddItem(0, page, 1, 1);
            }
        }
    }
    m_edtDocName->setText(MfGetDefaultDocName(m_strFolder).ToQString());
    // Runs once the format, name and pages are in place, since it reads all three. The signals are
    // connected only after it, so filling the controls does not call the handlers.
    mfSetState();

    connect(m_cmbFormat, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeImageformat(); });
    connect(m_edtDocName, &QLineEdit::textChanged, this, [this] { OnChangeDocname(); });
}

// The clock is read again in each round and the counter follows the seconds without a separator.
// On 5 March 2024 at 14:07:09 the first try is QRVK_202403051407091; if that is taken within the
// same second, the next is QRVK_202403051407092.
CString QRVKIMTwainDlg::MfGetDefaultDocName(const CString& folder)
{
    for (long counter = 1;; ++counter) {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate date = now.date();
        const QTime time = now.time();
        const CString name =
            CString::Formatted("QRVK_%04d%02d%02d%02d%02d%02d%ld", date.year(), date.month(), date.day(),
                               time.hour(), time.minute(), time.second(), counter);
        const CString path = MfPathAdd(folder, name);
        // The pattern finds the name with an extension, the second test the bare name without one.
        // The name is only free at this moment, so mfNewTarget checks again at Save.
        if (!MfIsExistFile(path + ".*") && !exists(path)) {
            return name;
        }
    }
}

void QRVKIMTwainDlg::OnChangeDocname()
{
    MfCatchLadder([this] { mfSetState(); });
}

void QRVKIMTwainDlg::OnSelchangeImageformat()
{
    MfCatchLadder([this] { mfSetState(); });
}

void QRVKIMTwainDlg::ChangeSelected()
{
    OnChangeSelectedImage();
}

void QRVKIMTwainDlg::OnChangeSelectedImage()
{
    MfCatchLadder([this] { mfSetState(); });
}

void QRVKIMTwainDlg::DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                              double id2, int32_t showImage)
{
    OnDrawItemImage(dc, left, top, right, bottom, id1, id2, showImage);
}

void QRVKIMTwainDlg::OnDrawItemImage(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     int32_t, double id2, int32_t)
{
    MfCatchLadder([&] { mfDrawThumbnail(dc, static_cast<int>(id2), CRect(left, top, right, bottom)); });
}

// Brings the enabled states in line with the format, name, selection and page count; it is called
// after a change to the format, the name or the selection.
void QRVKIMTwainDlg::mfSetState()
{
    const int format = MfSelectedValue(m_cmbFormat);
    MfSetQualityState(m_cmbCompression, format);

    MCString name(CString::FromQString(m_edtDocName->text()));
    // Only a blank name disables Save. A name such as ".." leaves it enabled and is refused by
    // mfDocumentName when saving.
    m_btnOK->setEnabled(!name.mfTrim().IsEmpty());

    const bool selected = m_ctlImage.IsBound() && m_ctlImage.GetSelectedCount() != 0;
    m_btnRotation->setEnabled(selected);
    m_cmbRotation->setEnabled(selected);

    // A list file makes sense only for two or more separate files; PDF and multi-page TIFF already
    // hold the pages in one. Disabling leaves the check mark as it was, so accept has to test
    // both.
    m_chkCombination->setEnabled(mfPageCount() >= 2 && format != QRVKIM_IDS_PDF &&
                                 format != QRVKIM_IDS_MULTITIFF);
}

// The rectangle is not used: the thumbnail is loaded as stored and fitted while drawing. A
// non-null result may still be empty, so callers must ask mfIsLoaded before drawing.
QRVKIMImage* QRVKIMTwainDlg::mfLoadImage(int page, CRect)
{
    auto* image = m_pImages ? dynamic_cast<QRVKIMImage*>((*m_pImages)[page - 1]) : nullptr;
    if (image && !image->mfIsLoaded()) {
        // A failure leaves the object empty, so that the next paint tries again.
        image->mfDecompress(QRVKIMTwain::MfGetThumbnailName(mfPageFile(page)).GetString(), 0);
    }
    return image;
}

void QRVKIMTwainDlg::mfDrawThumbnail(CDC* dc, int page, CRect rect)
{
    rect.DeflateRect(1, 1);
    QRVKIMImage* image = mfLoadImage(page, rect);
    // Paired with RestoreDC(-1) at the end, which brings back the most recently saved state, so
    // the pen and brush chosen here do not reach the view's further painting.
    dc->SaveDC();
    dc->SelectPen(CPen(PS_SOLID, 1, 0));
    // The outline is drawn after the image, so the rectangle must not be filled or it would cover
    // the picture.
    dc->SelectBrush(CBrush::Null());
    if (image == nullptr || !image->mfIsLoaded()) {
        dc->Rectangle(rect);
    } else {
        image->mfDraw(dc, rect, 1);
        CSize fitted;
        // The fitting edge is the shorter side of the cell, and half the space left over goes on
        // each side. A 102 x 82 cell shrinks to 100 x 80, giving an edge of 80; a portrait page
        // fitted to 57 x 80 is then framed 21 to the right of the cell's left side and 0 below its
        // top.
        image->mfCalcImageRect(std::min(rect.Width(), rect.Height()), &fitted);
        const CPoint topLeft(rect.left + (rect.Width() - fitted.cx) / 2,
                             rect.top + (rect.Height() - fitted.cy) / 2);
        dc->Rectangle(CRect(topLeft, fitted));
    }
    dc->RestoreDC(-1);
}

void QRVKIMTwainDlg::OnRotation()
{
    const QRVKIMWaitCursor wait;
    MfCatchLadder([this] {
        // Indexed by the rotation combo's row: "90° (Left)" is row 1 and gives 270, a left quarter
        // turn expressed as a right one.
        static const int kAngles[] = {90, 270, 180};
        const CString text = MfQRVKIMGetString(QRVKIM_IDS_ROTATION);
        // The total is the number of selected pages, and done rises only for pages that were
        // turned. With pages 2 and 5 of 6 selected, the steps are 1 and 2 of 2.
        const QRVKIMProgress progress(this, m_ctlImage.GetSelectedCount());
        progress->mfSetMessage(text, 0);
        int32_t done = 0;
        for (int page = 1; page <= mfPageCount(); ++page) {
            const int angle = m_cmbRotation->currentIndex();
            // A combo without a current row reports -1, which must not index kAngles.
            if (!m_ctlImage.IsSelected(0, page) || angle < 0 || angle > 2) {
                continue;
            }
            const CString file = mfPageFile(page);
            QRVKIMImage::MfRotateFile(file.GetString(), kAngles[angle]);
            // The thumbnail is made again from the turned page, whether it was ever shown or not; the
            // one in memory goes, so the next paint shows the new one. A stale thumbnail would show
            // the page as it was: without a new one, the page shows as an empty frame.
            struct_LEAD_Bitmap turned;
            if (ImageKit::Load(file.GetString(), turned, 0, nullptr) < 1 ||
                QRVKIMTwain::MfSaveThumbnail(std::move(turned), file) < 1) {
                MfDeleteFile(QRVKIMTwain::MfGetThumbnailName(file), 0);
            }
            if (auto* image = dynamic_cast<QRVKIMImage*>((*m_pImages)[page - 1])) {
                image->mfDelete();
            }
            // Comes after the side file is renewed and the loaded copy emptied; an earlier repaint
            // could load the old thumbnail again.
            m_ctlImage.RefreshItem(0, page);
            progress->mfSetMessage(text, ++done);
        }
    });
}

// Closes the dialog with the accepted result only when the writing has gone through. A throw from
// a writer or from the list file leaves the lambda before QDialog::accept, as does an unknown
// format, so the result members count only after acceptance.
void QRVKIMTwainDlg::accept()
{
    const QRVKIMWaitCursor wait;
    MfCatchLadder([this] {
        m_bOCR = m_chkOCR->isChecked() ? 1 : 0;
        switch (MfSelectedValue(m_cmbFormat)) {
        case QRVKIM_IDS_JPEG:
            m_nSaveType = 1;
            mfSaveSingleFile();
            break;
        case QRVKIM_IDS_TIFF:
            m_nSaveType = 0;
            mfSaveSingleFile();
            break;
        case QRVKIM_IDS_BMP:
            m_nSaveType = 2;
            mfSaveSingleFile();
            break;
        case QRVKIM_IDS_PNG:
            m_nSaveType = 3;
            mfSaveSingleFile();
            break;
        case QRVKIM_IDS_PDF:
            m_nSaveType = 6;
            mfSavePDF();
            break;
        case QRVKIM_IDS_MULTITIFF:
            m_nSaveType = 5;
            mfSaveMultipage();
            break;
        default:
            return;
        }
        // The box starts checked and keeps its mark while disabled, so the mark alone would also
        // write a list for a three-page PDF.
        if (m_chkCombination->isEnabled() && m_chkCombination->isChecked()) {
            mfWriteVCFile();
            // Set after the list is committed, so a failed write does not report a combination.
            m_bCombination = 1;
        }
        QDialog::accept();
    });
}

// Checks the bare name, because a suffix could hide a bad one: ".." followed by "_1" would pass as
// a plain file name. The joined path is discarded; the call is made for its refusal alone.
CString QRVKIMTwainDlg::mfDocumentName() const
{
    MCString name(CString::FromQString(m_edtDocName->text()));
    name.mfTrim();
    // A name that is no plain file name ("", ".", "..", one with "/") is refused before it meets the
    // folder.
    MfPathAddName(m_strFolder, name.str());
    return name;
}

// The three parts are joined with nothing between them, so ext has to bring its own dot. The
// existence test covers this exact target, so the same name with another extension does not stand
// in the way.
CString QRVKIMTwainDlg::mfNewTarget(const CString& suffix, const CString& ext) const
{
    const CString target = MfPathAddName(m_strFolder, (mfDocumentName() + suffix + ext).str());
    if (exists(target)) {
        throw MCException_UserError(
            CString::Formatted(MfQRVKIMGetString(QRVKIM_IDS_EXISTED).GetString(), target));
    }
    return target;
}

int32_t QRVKIMTwainDlg::mfQuality() const
{
    return MfSelectedValue(m_cmbCompression);
}

void QRVKIMTwainDlg::mfSaveSingleFile()
{
    // A Save that failed part way leaves the dialog open with entries in this list; the next
    // attempt must not report them again.
    m_colSaved.mfEmpty();
    const int32_t count = mfPageCount();
    const QRVKIMProgress progress(this, count);
    const int format = MfSelectedValue(m_cmbFormat);
    const CString ext = QRVKIMImage::MfGetExtIDS(format);
    // Every name is checked before anything is written.
    std::vector<CString> targets;
    for (int32_t i = 1; i <= count; ++i) {
        // One page takes the document name itself. Three pages named Scan become Scan_1, Scan_2
        // and Scan_3, each followed by the extension.
        targets.push_back(mfNewTarget(count == 1 ? CString() : CString::Formatted("_%d", i), ext));
    }
    const CString saving = MfQRVKIMGetString(QRVKIM_IDS_SAVING);
    progress->mfSetMessage(saving, 0);
    for (int32_t i = 1; i <= count; ++i) {
        const CString source = mfPageFile(i);
        const CString& target = targets[static_cast<size_t>(i - 1)];
        struct_file_information info;
        // Read before the page is moved or converted, since its bit depth decides the format; line
        // art and grey or colour pages of one document can therefore be stored differently.
        const int32_t r = ImageKit::FileInfo(source.GetString(), info, false);
        if (r < 1) {
            throw MCException_UserError(QRVKIMImage::MfGetErrorMessage(r));
        }
        const int toolkitFormat = QRVKIMImage::MfGetIDSFormat(format, info.BitsPerPixel == 1);
        if (toolkitFormat == FILE_TIF_G4 || toolkitFormat == FILE_TIF_PACKBITS) {
            // The page file is already a TIFF, so it is moved as it is, with no second encoding.
            // It is then gone from its temporary path, so nothing after this may read the source.
            MfMoveFile(source, target, 1);
        } else {
            // Converting leaves the page file in place. The chosen quality is passed on for JPEG
            // only; other formats get 0.
            QRVKIMImage::MfFileConvert(source.GetString(), target.GetString(), &info, toolkitFormat,
                                       format == QRVKIM_IDS_JPEG ? mfQuality() : 0);
        }
        auto saved = std::make_unique<MCStringObject>();
        saved->m_str = target;
        m_colSaved.mfAdd(saved.get());
        saved.release();
        progress->mfSetMessage(saving, i);
    }
}

// Without a page list nothing is written and m_colSaved stays empty, yet accept still closes the
// dialog. Otherwise the pages go into one file in list order, and the target is recorded only
// after it was created.
void QRVKIMTwainDlg::mfSaveMultipage()
{
    m_colSaved.mfEmpty();
    if (!m_pPageFiles) {
        return;
    }
    const CString target = mfNewTarget(CString(), QRVKIMImage::MfGetExtIDS(QRVKIM_IDS_MULTITIFF));
    QRVKIMImage::MfCreateMultipageTiff(target.GetString(), m_pPageFiles.get());
    auto saved = std::make_unique<MCStringObject>();
    saved->m_str = target;
    m_colSaved.mfAdd(saved.get());
    saved.release();
}

void QRVKIMTwainDlg::mfSavePDF()
{
    m_colSaved.mfEmpty();
    if (!m_pPageFiles) {
        return;
    }
    QRVKIMPdf pdf;
    for (int32_t page = 1; page <= mfPageCount(); ++page) {
        // The pages are gathered first, in page order; the target name is checked before mfCreate
        // writes the document.
        pdf.mfAddFile(mfPageFile(page).GetString());
    }
    const CString target = mfNewTarget(CString(), QRVKIMImage::MfGetExtIDS(QRVKIM_IDS_PDF));
    pdf.mfCreate(target.GetString(), mfQuality());
    auto saved = std::make_unique<MCStringObject>();
    saved->m_str = target;
    m_colSaved.mfAdd(saved.get());
    saved.release();
}

// Reads m_colSaved, so it must follow a finished save. A saved path ending in /Scan_1.tif gives
// the line Scan_1.tif: the folder is not recorded, and the order of the lines is the order of the
// pages.
void QRVKIMTwainDlg::mfWriteVCFile()
{
    // One member a line, name and extension only; written whole or not at all.
    ReplacingFile file(m_strListFile);
    for (MCObIterator it(&m_colSaved); !it.mfIsOver(); it.mfNext()) {
        if (const auto* saved = dynamic_cast<const MCStringObject*>(it.mfGetObject())) {
            const CString line = MfPathGetFileName(saved->m_str) + "\n";
            file.Write(line.GetString(), static_cast<uint32_t>(line.GetLength()));
        }
    }
    file.Commit(true);
}
