/*
 * Turns template coordinates into pixels of the dialog's own font and places labels and lists with
 * them. List items carry a string id as their data, so callers select and read by id, with -1 for
 * no selection. The wait cursor and the progress window are tied to object lifetime, so an
 * exception also ends them.
 */
#include "imaging/QRVKIMDialogKit.h"

#include "COMDLL/MCProgressDlg.h"
#include "imaging/QRVKIMModule.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

QRect MfDialogUnits(const QWidget* dialog, int x, int y, int w, int h)
{
    const QFontMetrics metrics(dialog->font());
    // Dividing the width of 52 letters by 26 gives twice the average, and the halving then rounds.
    // With 364 pixels: 364 / 26 = 14, (14 + 1) / 2 = 7.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = std::max(1, (letters / 26 + 1) / 2);
    const int baseY = std::max(1, metrics.height());
    // Half the divisor is added to round to the nearest pixel: 50 units at baseX 7 give (350 + 2)
    // / 4 = 88.
    const auto across = [&](int units) { return (units * baseX + 2) / 4; };
    const auto down = [&](int units) { return (units * baseY + 4) / 8; };
    return QRect(across(x), down(y), across(w), down(h));
}

QLabel* MfStaticText(QWidget* parent, const char* text, int x, int y, int w, int h)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(MfDialogUnits(parent, x, y, w, h));
    return label;
}

QComboBox* MfDropDownList(QWidget* parent, int id, int x, int y, int w)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setGeometry(MfDialogUnits(parent, x, y, w, 12));
    return combo;
}

void MfAddIdsItem(QComboBox* combo, int id)
{
    combo->addItem(MfQRVKIMGetString(id).ToQString(), id);
}

int MfSelectedValue(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

void MfSelectValue(QComboBox* combo, int value)
{
    const int index = combo->findData(value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

void MfSetQualityState(QComboBox* quality, int format)
{
    const bool enabled = format == QRVKIM_IDS_JPEG || format == QRVKIM_IDS_PDF;
    quality->setEnabled(enabled);
    if (!enabled) {
        // Without a current item MfSelectedValue returns -1, so a disabled list yields no quality.
        quality->setCurrentIndex(-1);
    } else if (quality->currentIndex() < 0 && quality->count() > 0) {
        quality->setCurrentIndex(0);
    }
}

QRVKIMWaitCursor::QRVKIMWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

QRVKIMWaitCursor::~QRVKIMWaitCursor()
{
    // Qt stacks override cursors, so each push needs exactly one restore.
    QApplication::restoreOverrideCursor();
}

QRVKIMProgress::QRVKIMProgress(QWidget* parent, int32_t maximum, bool cancellable)
    : m_dialog(MCProgressDlg::MfCreate(parent, cancellable ? 1 : 0))
{
    m_dialog->mfSetMinMax(0, maximum);
}

QRVKIMProgress::~QRVKIMProgress()
{
    m_dialog->DestroyWindow();
}
