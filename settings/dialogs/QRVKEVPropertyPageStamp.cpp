/*
 * Keeps an editable list of stamp files and applies it to the Stamp folder only on OK. The list
 * lives in two parallel containers, m_figures for drawing and m_paths for the files, where one
 * index means the same stamp in both and in the combo. Changes to them end in showItems, which
 * refills the combo and then calls onSelect to update the name, the preview and the Remove button.
 * OnOK hands the paths to the folder object and reads the list anew from disk.
 */
#include "settings/dialogs/QRVKEVPropertyPageStamp.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "figures/QRVKIDDrawfigure.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/PosixFile.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "store/QRVKDIMarkerCombo.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kStampExt = ".bmp";

// Takes the part before the first "|" of the resource text, so "A|B||" gives just "A". An empty
// text splits into one empty part, which gives an empty filter list.
QStringList bitmapFilters()
{
    const QStringList parts = MfQRVKEVLoadString(QRVKEV_IDS_BITMAPFILTER).ToQString().split(QLatin1Char('|'));
    return parts.isEmpty() || parts[0].isEmpty() ? QStringList() : QStringList{parts[0]};
}

} // namespace

// The "Image" box: the selected stamp drawn as it will be laid on a page, centred at the top.
class QRVKEVPropertyPageStamp::Preview : public QWidget
{
public:
    explicit Preview(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QString::number(IDC_PREVIEW));
        setMinimumSize(160, 120);
    }

    // Only notes the path and asks for a repaint; the figure itself is made anew in each
    // paintEvent.
    void mfShow(const CString& path)
    {
        m_path = path;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // With no stamp selected the box takes the window colour, and so looks empty instead of
        // like a white page.
        if (m_path.IsEmpty()) {
            painter.fillRect(rect(), palette().window());
            return;
        }
        painter.fillRect(rect(), Qt::white);
        const CRect box(0, 0, width(), height());
        // The figure belongs to this call and is deleted when painting ends. If none can be made,
        // the white ground stays.
        const std::unique_ptr<QRVKIDDrawfigure> figure(
            QRVKIDDrawfigure::MfCreateDrawTool(QRVKID_KIND_STAMP, &box, 0, 1, m_path));
        if (!figure) {
            return;
        }
        CDC dc(&painter, false, box);
        // Half the box width less half the figure width: a box 200 wide and a figure 80 wide give
        // 100 - 40 = 60. A figure wider than the box starts left of it and is cut on both sides.
        const CPoint origin(box.left + box.Width() / 2 - figure->mfGetRect().Width() / 2, box.top);
        figure->mfDraw(&dc, this, 1.0, origin);
    }

private:
    CString m_path;
};

QRVKEVPropertyPageStamp::QRVKEVPropertyPageStamp()
    : CPropertyPage(IDD, "Stamp"), m_folder(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_STAMP))
{
    m_cmbStamp = new QRVKDIMarkerCombo(this);
    m_cmbStamp->setObjectName(QString::number(IDC_STAMPS));
    m_cmbStamp->setMinimumWidth(280);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QString::number(IDC_ADD));
    m_btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    m_btnRemove->setObjectName(QString::number(IDC_REMOVE));
    m_lblName = new QLabel(this);
    m_lblName->setObjectName(QString::number(IDC_NAME));
    m_lblName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview = new Preview(this);

    auto* choose = new QGroupBox(QStringLiteral("Select  the stamp"), this);
    auto* chooseRow = new QHBoxLayout(choose);
    chooseRow->addWidget(m_cmbStamp, 1);
    chooseRow->addWidget(add);
    chooseRow->addWidget(m_btnRemove);
    auto* nameGroup = new QGroupBox(QStringLiteral("Name"), this);
    (new QVBoxLayout(nameGroup))->addWidget(m_lblName);
    auto* imageGroup = new QGroupBox(QStringLiteral("Image"), this);
    (new QVBoxLayout(imageGroup))->addWidget(m_preview);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(choose);
    layout->addWidget(nameGroup);
    layout->addWidget(imageGroup, 1);

    connect(add, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfAdd(); }); });
    connect(m_btnRemove, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfRemove(); }); });
    // currentIndexChanged also fires when code changes the index, which is why showItems blocks it
    // while refilling.
    connect(m_cmbStamp, &QComboBox::currentIndexChanged, this, [this] { onSelect(); });
}

QRVKEVPropertyPageStamp::~QRVKEVPropertyPageStamp() = default;

void QRVKEVPropertyPageStamp::OnInitDialog()
{
    // A rebuild cut short by a failure left the stamps beside the folder: they come back first.
    m_folder.mfRecover();
    fillFromFolder();
}

// Drops the whole list, including stamps added but not yet saved, and lists the image files the
// folder holds. Each added stamp becomes the selected one, so the last call clears the selection.
void QRVKEVPropertyPageStamp::fillFromFolder()
{
    m_figures.mfEmpty();
    m_paths.clear();
    for (const FindFileEntry& entry :
         MfFindFiles(MfPathAdd(m_folder.mfGetFolder(), CString("*") + kStampExt))) {
        const CString path = MfPathAdd(m_folder.mfGetFolder(), entry.name);
        if (!entry.IsDirectory() && QRVKIMImage::MfIsImageFile(path)) {
            mfAddStampItem(path);
        }
    }
    showItems(-1);
}

// A path that differs from a listed one only in case counts as the same stamp and is just
// selected.
int QRVKEVPropertyPageStamp::mfAddStampItem(const CString& path)
{
    for (size_t i = 0; i < m_paths.size(); ++i) {
        if (m_paths[i].CompareNoCase(path.str()) == 0) {
            showItems(static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    // Items made before the page is laid out take the width the combo will have at least.
    const int width = std::max(m_cmbStamp->width(), m_cmbStamp->minimumWidth());
    // A combo still 100 wide before layout counts with its minimum of 280, so the item becomes 260
    // wide.
    const CRect item(0, 0, width - 20, QRVKDIMarkerCombo::kItemHeight);
    QRVKIDDrawfigure* figure = QRVKIDDrawfigure::MfCreateDrawTool(QRVKID_KIND_STAMP, &item, 0, 1, path);
    // Leaving before either container has grown keeps their indexes in step.
    if (!figure) {
        return -1;
    }
    m_figures.mfAdd(figure);
    m_paths.push_back(path);
    const int index = static_cast<int>(m_paths.size()) - 1;
    showItems(index);
    return index;
}

// The index must fit m_paths as it is now, so callers change both containers first.
void QRVKEVPropertyPageStamp::showItems(int index)
{
    {
        // Refilling moves the current index, and onSelect would run on a half-filled combo. With
        // the signals blocked it runs once, by the direct call below.
        const QSignalBlocker quiet(m_cmbStamp);
        m_cmbStamp->mfSetItems(&m_figures);
        for (int i = 0; i < m_cmbStamp->count() && i < static_cast<int>(m_paths.size()); ++i) {
            m_cmbStamp->setItemText(i, m_paths[static_cast<size_t>(i)].ToQString());
        }
        m_cmbStamp->setCurrentIndex(index);
    }
    onSelect();
}

// Gives a copy, so the result stays valid when the list changes afterwards.
CString QRVKEVPropertyPageStamp::mfGetSelectedPath() const
{
    const int index = m_cmbStamp->currentIndex();
    return index >= 0 && index < static_cast<int>(m_paths.size()) ? m_paths[static_cast<size_t>(index)]
                                                                  : CString();
}

void QRVKEVPropertyPageStamp::onSelect()
{
    const CString path = mfGetSelectedPath();
    m_lblName->setText(MfPathGetFileName(path).ToQString());
    m_preview->mfShow(path);
    m_btnRemove->setEnabled(!path.IsEmpty());
}

// The name ending is tested first, then whether the file is an image, then a clash of names. The
// file stays where it is until OnOK.
void QRVKEVPropertyPageStamp::mfAdd()
{
    const CString chosen = CString::FromQString(Prompter::Current().ChooseFile(
        QString(), m_folder.mfGetFolder().ToQString(), bitmapFilters(), false));
    if (chosen.IsEmpty()) {
        return;
    }
    if (MfPathGetExt(chosen).CompareNoCase(kStampExt) != 0) {
        MfQRVKEVMessage(QRVKEV_IDS_CANNOTADD, CString(), true);
        return;
    }
    if (!QRVKIMImage::MfIsImageFile(chosen)) {
        MfQRVKEVMessage(QRVKEV_IDS_NOIMAGE, CString(), true);
        return;
    }
    const CString name = MfPathGetFileName(chosen);
    // The stamps end up in one folder, so two files of the same name cannot both be listed: with
    // /a/ok.bmp listed, /b/OK.bmp is refused. The very same path is let through, and
    // mfAddStampItem then selects it.
    for (const CString& path : m_paths) {
        if (MfPathGetFileName(path).CompareNoCase(name.str()) == 0 && path != chosen) {
            MfQRVKEVMessage(QRVKEV_IDS_ALREADYEXIST, MfPathGetFileName(path), true);
            return;
        }
    }
    if (mfAddStampItem(chosen) >= 0) {
        SetModified();
    }
}

// Takes the stamp off the list only; its file stays in the folder until OnOK rebuilds it.
void QRVKEVPropertyPageStamp::mfRemove()
{
    const int index = m_cmbStamp->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_paths.size())) {
        return;
    }
    // The figure is looked up by the index before the path is erased, and both must go together or
    // later stamps would show the wrong image.
    m_figures.mfRemove(m_figures[index], 1);
    m_paths.erase(m_paths.begin() + index);
    showItems(-1);
    SetModified();
    // With nothing selected, showItems has disabled the Remove button, so the focus moves to the
    // combo.
    m_cmbStamp->setFocus();
}

bool QRVKEVPropertyPageStamp::OnOK()
{
    // The folder holds the listed stamps already.
    if (!mfIsModified()) {
        return true;
    }
    bool rebuilt = true;
    try {
        m_folder.mfRebuild(m_paths);
    } catch (...) {
        rebuilt = false;
        // The message is taken while the exception is still the current one, before mfRecover does
        // further work.
        const CString reason = MfCurrentExceptionMsg();
        m_folder.mfRecover();
        MfQRVKEVMessage(QRVKEV_IDS_STAMPFAILED, reason, true);
    }
    // Done after success and failure alike, so the list shows what the folder really holds and the
    // paths no longer point to where added stamps were picked.
    fillFromFolder();
    return rebuilt;
}
