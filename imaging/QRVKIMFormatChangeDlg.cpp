#include "imaging/QRVKIMFormatChangeDlg.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/QRVKIMPdf.h"
#include "platform/imagekit/ImageKit.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QApplication>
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
    static Remembered values;
    return values;
}

// Dialog units of the template to pixels, at the usual 8-point dialog font's base units.
QRect dialogUnits(int x, int y, int w, int h)
{
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

QLabel* staticText(QWidget* parent, const char* text, int x, int y, int w, int h)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(dialogUnits(x, y, w, h));
    return label;
}

// A drop-down list whose height is its closed height; the dialog's layout gives the open list's.
QComboBox* dropDownList(QWidget* parent, int id, int x, int y, int w)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setGeometry(dialogUnits(x, y, w, 12));
    return combo;
}

void addItem(QComboBox* combo, int id)
{
    combo->addItem(MfQRVKIMGetString(id).ToQString(), id);
}

// The item data of the selection, -1 when nothing is selected.
int selectedValue(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

void selectValue(QComboBox* combo, int value)
{
    const int index = combo->findData(value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

// Shows the wait cursor while it lives.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

QRVKIMFormatChangeDlg::QRVKIMFormatChangeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Format Change"));
    setFixedSize(dialogUnits(0, 0, 125, 107).size());

    staticText(this, "Format", 8, 4, 67, 8);
    m_cmbFormat = dropDownList(this, IDC_FORMAT, 7, 14, 112);
    staticText(this, "Bit Depth", 8, 33, 60, 9);
    m_cmbColorDepth = dropDownList(this, IDC_BITDEPTH, 7, 43, 112);
    staticText(this, "Compression", 8, 60, 68, 9);
    m_cmbCompression = dropDownList(this, IDC_COMPRESSION, 7, 71, 112);

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("1"));
    m_btnOK->setGeometry(dialogUnits(5, 90, 50, 14));
    m_btnOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(dialogUnits(68, 90, 50, 14));
    connect(m_btnOK, &QPushButton::clicked, this, &QRVKIMFormatChangeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QRVKIMFormatChangeDlg::reject);

    OnInitDialog();
    connect(m_cmbFormat, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeFormat(); });
}

QRVKIMFormatChangeDlg::~QRVKIMFormatChangeDlg() = default;

void QRVKIMFormatChangeDlg::mfSetup(MCObCollection* sources)
{
    m_pSources = sources ? sources->mfClone() : nullptr;
}

void QRVKIMFormatChangeDlg::OnInitDialog()
{
    for (const int id : {QRVKIM_IDS_TIFF, QRVKIM_IDS_PNG, QRVKIM_IDS_BMP, QRVKIM_IDS_JPEG, QRVKIM_IDS_PDF}) {
        addItem(m_cmbFormat, id);
    }
    selectValue(m_cmbFormat, QRVKIM_IDS_PNG);
    QRVKIMImage::MfSetJpegCompressionCombo(*m_cmbCompression);
    mfSetState();

    const Remembered& last = remembered();
    if (last.format != -1) {
        selectValue(m_cmbFormat, last.format);
    }
    if (last.depth != -1) {
        selectValue(m_cmbColorDepth, last.depth);
    }
    if (last.quality != -1) {
        selectValue(m_cmbCompression, last.quality);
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
    int kept = selectedValue(m_cmbColorDepth);
    if (kept == -1) {
        kept = QRVKIM_IDS_24BIT;
    }
    m_cmbColorDepth->clear();
    m_cmbColorDepth->setEnabled(true);
    switch (selectedValue(m_cmbFormat)) {
    case QRVKIM_IDS_JPEG:
        addItem(m_cmbColorDepth, QRVKIM_IDS_8BIT);
        addItem(m_cmbColorDepth, QRVKIM_IDS_24BIT);
        if (kept == QRVKIM_IDS_1BIT) {
            kept = QRVKIM_IDS_24BIT;
        }
        break;
    case QRVKIM_IDS_TIFF:
    case QRVKIM_IDS_BMP:
    case QRVKIM_IDS_PNG:
        addItem(m_cmbColorDepth, QRVKIM_IDS_1BIT);
        addItem(m_cmbColorDepth, QRVKIM_IDS_8BIT);
        addItem(m_cmbColorDepth, QRVKIM_IDS_24BIT);
        break;
    default:
        m_cmbColorDepth->setEnabled(false);
        break;
    }
    m_cmbColorDepth->setCurrentIndex(m_cmbColorDepth->findData(kept));
}

void QRVKIMFormatChangeDlg::mfSetCompressionCombo()
{
    const int format = selectedValue(m_cmbFormat);
    const bool enabled = format == QRVKIM_IDS_JPEG || format == QRVKIM_IDS_PDF;
    m_cmbCompression->setEnabled(enabled);
    if (!enabled) {
        m_cmbCompression->setCurrentIndex(-1);
    } else if (m_cmbCompression->currentIndex() < 0 && m_cmbCompression->count() > 0) {
        m_cmbCompression->setCurrentIndex(0);
    }
}

void QRVKIMFormatChangeDlg::accept()
{
    const WaitCursor wait;
    MfCatchLadder([this] {
        mfSaveSingleFile();
        Remembered& last = remembered();
        last.format = selectedValue(m_cmbFormat);
        last.depth = selectedValue(m_cmbColorDepth);
        last.quality = selectedValue(m_cmbCompression);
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
    for (long n = 1; MfIsExistFile(target); ++n) {
        target = MfPathAdd(folder, CString::Formatted("%s.%ld", base, n) + ext);
    }
    return target;
}

void QRVKIMFormatChangeDlg::mfSaveSingleFile()
{
    const int format = selectedValue(m_cmbFormat);
    const int quality = selectedValue(m_cmbCompression);
    const int depth = selectedValue(m_cmbColorDepth);
    const CString ext = QRVKIMImage::MfGetExtIDS(format);
    if (!m_pSources) {
        return;
    }
    for (MCObIterator it(m_pSources.get()); !it.mfIsOver(); it.mfNext()) {
        const auto* entry = dynamic_cast<const MCStringObject*>(it.mfGetObject());
        if (entry == nullptr) {
            continue;
        }
        const CString& source = entry->m_str;
        const CString target = MfGetFreeTarget(source, ext);

        struct_file_information info;
        const int32_t r = ImageKit::FileInfo(source.GetString(), info, true);
        if (r < 1) {
            throw MCException_UserError(QRVKIMImage::MfGetErrorMessage(r) + "(" + source + ")");
        }
        info.BitsPerPixel = QRVKIMImage::MfGetIDSBitDepth(depth);

        if (format == QRVKIM_IDS_PDF) {
            QRVKIMPdf pdf;
            pdf.mfAddFile(source.GetString());
            pdf.mfCreate(target.GetString(), quality);
        } else {
            const int toolkitFormat = QRVKIMImage::MfGetIDSFormat(format, info.BitsPerPixel == 1);
            QRVKIMImage::MfFileConvert(source.GetString(), target.GetString(), &info, toolkitFormat,
                                       format == QRVKIM_IDS_JPEG ? quality : 0);
        }
        auto saved = std::make_unique<MCStringObject>();
        saved->m_str = target;
        m_colSaved.mfAdd(saved.get());
        saved.release();
    }
}
