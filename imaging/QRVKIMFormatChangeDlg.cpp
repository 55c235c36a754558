/*
 * Builds the dialog, keeps its three lists consistent with each other and converts the source
 * files on OK. The format list leads: mfSetState refills the depth list and switches the quality
 * list to suit it. The caller hands over the paths with mfSetup before OK; accept then runs
 * mfSaveSingleFile, which collects the new paths in m_colSaved. Choices pass from one dialog to
 * the next through a single process-wide record.
 */
#include "imaging/QRVKIMFormatChangeDlg.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMDialogKit.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/QRVKIMPdf.h"
#include "platform/imagekit/ImageKit.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// The choices of the last OK in this process; -1 until then. Not stored on disk.
struct Remembered
{
    int format = -1;
    int depth = -1;
    int quality = -1;
};

Remembered& remembered()
{
    // Created on the first call and shared by every dialog of the process.
    static Remembered values;
    return values;
}

} // namespace

QRVKIMFormatChangeDlg::QRVKIMFormatChangeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Format Change"));
    setFixedSize(MfDialogUnits(this, 0, 0, 125, 107).size());

    MfStaticText(this, "Format", 8, 4, 67, 8);
    m_cmbFormat = MfDropDownList(this, IDC_FORMAT, 7, 14, 112);
    MfStaticText(this, "Bit Depth", 8, 33, 60, 9);
    m_cmbColorDepth = MfDropDownList(this, IDC_BITDEPTH, 7, 43, 112);
    MfStaticText(this, "Compression", 8, 60, 68, 9);
    m_cmbCompression = MfDropDownList(this, IDC_COMPRESSION, 7, 71, 112);

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    // The object names 1 and 2 are the Windows ids of OK and Cancel.
    m_btnOK->setObjectName(QStringLiteral("1"));
    m_btnOK->setGeometry(MfDialogUnits(this, 5, 90, 50, 14));
    m_btnOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(MfDialogUnits(this, 68, 90, 50, 14));
    connect(m_btnOK, &QPushButton::clicked, this, &QRVKIMFormatChangeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QRVKIMFormatChangeDlg::reject);

    OnInitDialog();
    // Connected after OnInitDialog so that filling the format list does not fire the handler;
    // OnInitDialog calls mfSetState itself.
    connect(m_cmbFormat, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeFormat(); });
}

QRVKIMFormatChangeDlg::~QRVKIMFormatChangeDlg() = default;

void QRVKIMFormatChangeDlg::mfSetup(MCObCollection* sources)
{
    // With null the dialog holds no sources, and OK then converts nothing.
    m_pSources = sources ? sources->mfClone() : nullptr;
}

void QRVKIMFormatChangeDlg::OnInitDialog()
{
    for (const int id : {QRVKIM_IDS_TIFF, QRVKIM_IDS_PNG, QRVKIM_IDS_BMP, QRVKIM_IDS_JPEG, QRVKIM_IDS_PDF}) {
        MfAddIdsItem(m_cmbFormat, id);
    }
    MfSelectValue(m_cmbFormat, QRVKIM_IDS_PNG);
    QRVKIMImage::MfSetJpegCompressionCombo(*m_cmbCompression);
    // This first pass, with PNG selected, fills the depth list with all three depths, so a
    // remembered depth can be found in it. The pass at the end then narrows the lists to the
    // remembered format.
    mfSetState();

    const Remembered& last = remembered();
    if (last.format != -1) {
        MfSelectValue(m_cmbFormat, last.format);
    }
    if (last.depth != -1) {
        MfSelectValue(m_cmbColorDepth, last.depth);
    }
    // Must follow the first mfSetState, which clears the quality for PNG. The last pass keeps this
    // choice if the format is JPEG or PDF.
    if (last.quality != -1) {
        MfSelectValue(m_cmbCompression, last.quality);
    }
    mfSetState();
}

void QRVKIMFormatChangeDlg::OnSelchangeFormat()
{
    mfSetState();
}

void QRVKIMFormatChangeDlg::mfSetState()
{
    mfSetColorDepthCombo();
    mfSetCompressionCombo();
}

void QRVKIMFormatChangeDlg::mfSetColorDepthCombo()
{
    // Read before clear(), which drops the selection; 24 bit stands in when there was none.
    int kept = MfSelectedValue(m_cmbColorDepth);
    if (kept == -1) {
        kept = QRVKIM_IDS_24BIT;
    }
    m_cmbColorDepth->clear();
    m_cmbColorDepth->setEnabled(true);
    switch (MfSelectedValue(m_cmbFormat)) {
    case QRVKIM_IDS_JPEG:
        MfAddIdsItem(m_cmbColorDepth, QRVKIM_IDS_8BIT);
        MfAddIdsItem(m_cmbColorDepth, QRVKIM_IDS_24BIT);
        // The JPEG list has no 1 bit entry, so that choice moves to 24 bit instead of ending
        // without a selection.
        if (kept == QRVKIM_IDS_1BIT) {
            kept = QRVKIM_IDS_24BIT;
        }
        break;
    case QRVKIM_IDS_TIFF:
    case QRVKIM_IDS_BMP:
    case QRVKIM_IDS_PNG:
        MfAddIdsItem(m_cmbColorDepth, QRVKIM_IDS_1BIT);
        MfAddIdsItem(m_cmbColorDepth, QRVKIM_IDS_8BIT);
        MfAddIdsItem(m_cmbColorDepth, QRVKIM_IDS_24BIT);
        break;
    // PDF, or no format at all: the list stays empty, findData returns -1 and the depth reads as
    // -1.
    default:
        m_cmbColorDepth->setEnabled(false);
        break;
    }
    m_cmbColorDepth->setCurrentIndex(m_cmbColorDepth->findData(kept));
}

void QRVKIMFormatChangeDlg::mfSetCompressionCombo()
{
    MfSetQualityState(m_cmbCompression, MfSelectedValue(m_cmbFormat));
}

void QRVKIMFormatChangeDlg::accept()
{
    const QRVKIMWaitCursor wait;
    MfCatchLadder([this] {
        // An exception from here skips the rest of the lambda, so the choices are not remembered
        // and the dialog is not closed by it. A cancelled run returns normally and its choices are
        // remembered.
        mfSaveSingleFile();
        Remembered& last = remembered();
        last.format = MfSelectedValue(m_cmbFormat);
        last.depth = MfSelectedValue(m_cmbColorDepth);
        last.quality = MfSelectedValue(m_cmbCompression);
        if (m_bCanceled) {
            QDialog::reject();
            return;
        }
        QDialog::accept();
    });
}

CString QRVKIMFormatChangeDlg::MfGetFreeTarget(const CString& source, const CString& ext)
{
    const CString folder = MfPathRemove(source);
    const CString name = MfPathGetFileName(source);
    const CString sourceExt = MfPathGetExt(name);
    const CString base = name.Left(name.GetLength() - sourceExt.GetLength());
    CString target = MfPathAdd(folder, base + ext);
    // A source in the target format collides with itself and so is not overwritten: "scan.png"
    // converted to PNG becomes "scan.1.png", or "scan.2.png" if that exists too.
    for (long n = 1; MfIsExistFile(target); ++n) {
        target = MfPathAdd(folder, CString::Formatted("%s.%ld", base, n) + ext);
    }
    return target;
}

void QRVKIMFormatChangeDlg::mfSaveSingleFile()
{
    const int format = MfSelectedValue(m_cmbFormat);
    const int quality = MfSelectedValue(m_cmbCompression);
    const int depth = MfSelectedValue(m_cmbColorDepth);
    const CString ext = QRVKIMImage::MfGetExtIDS(format);
    if (!m_pSources) {
        return;
    }
    // Cancel is seen between two files: each new file is written whole or not at all.
    const CString text = MfQRVKIMGetString(QRVKIM_IDS_SAVING);
    QRVKIMProgress progress(this, m_pSources->mfGetEntry(), true);
    progress->mfSetMessage(text.GetString(), 0);
    int32_t done = 0;
    for (MCObIterator it(m_pSources.get()); !it.mfIsOver(); it.mfNext()) {
        if (progress->mfIsCancel()) {
            m_bCanceled = 1;
            return;
        }
        const auto* entry = dynamic_cast<const MCStringObject*>(it.mfGetObject());
        // An entry that is not a string object is passed over and does not advance the progress
        // count.
        if (entry == nullptr) {
            continue;
        }
        const CString& source = entry->m_str;
        const CString target = MfGetFreeTarget(source, ext);

        struct_file_information info;
        const int32_t r = ImageKit::FileInfo(source.GetString(), info, true);
        if (r < 1) {
            throw MCException_UserError(QRVKIMImage::MfGetFailureText(r) + "(" + source + ")");
        }
        // The converter receives the source's information with only the depth replaced by the
        // chosen one. The PDF branch does not use info.
        info.BitsPerPixel = QRVKIMImage::MfGetIDSBitDepth(depth);

        if (format == QRVKIM_IDS_PDF) {
            QRVKIMPdf pdf;
            pdf.mfAddFile(source.GetString());
            pdf.mfCreate(target.GetString(), quality);
        } else {
            // The second argument tells whether the output is 1 bit, because the toolkit format
            // depends on it as well as on the chosen format.
            const int toolkitFormat = QRVKIMImage::MfGetIDSFormat(format, info.BitsPerPixel == 1);
            QRVKIMImage::MfFileConvert(source.GetString(), target.GetString(), &info, toolkitFormat,
                                       format == QRVKIM_IDS_JPEG ? quality : 0);
        }
        auto saved = std::make_unique<MCStringObject>();
        saved->m_str = target;
        m_colSaved.mfAdd(saved.get());
        // Ownership is given up only after mfAdd has returned; if it throws, the unique_ptr still
        // frees the object.
        saved.release();
        progress->mfSetMessage(text.GetString(), ++done);
    }
}
