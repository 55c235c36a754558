#include "COMDLL/MCProgressDlg.h"

#include "COMDLL/ProgressEventGate.h"
#include "platform/mfc/CString.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// Dialog units of the template in pixels of the dialog's font.
QRect dialogUnits(const QFontMetrics& metrics, int x, int y, int width, int height)
{
    const int baseX = std::max(1, metrics.averageCharWidth());
    const int baseY = std::max(1, metrics.height());
    return QRect(x * baseX / 4, y * baseY / 8, width * baseX / 4, height * baseY / 8);
}

} // namespace

MCProgressDlg::MCProgressDlg(QWidget* parent, BOOL cancellable)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      m_pText(new QLineEdit(this)), m_pProgress(new QProgressBar(this)),
      m_pCancel(new QPushButton("Cancel", this)), m_bCancelable(cancellable)
{
    setObjectName(QString::number(IDD));
    setModal(false);
    setFont(QFont("Arial", 9));
    m_pText->setObjectName(QString::number(IDC_TEXT));
    m_pText->setReadOnly(true);
    m_pText->setAlignment(Qt::AlignCenter);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setTextVisible(false);
    m_pCancel->setObjectName(QString::number(IDC_CANCEL));
    m_pCancel->setAutoDefault(false);

    const QFontMetrics metrics(font());
    const QRect frame = dialogUnits(metrics, 0, 0, 187, 52);
    setFixedSize(frame.size());
    m_pText->setGeometry(dialogUnits(metrics, 3, 4, 181, 13));
    m_pProgress->setGeometry(dialogUnits(metrics, 3, 19, 181, 14));
    m_pCancel->setGeometry(dialogUnits(metrics, 73, 35, 43, 14));
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    ProgressEventGate::Instance().mfEnter();
    OnInitDialog();
}

MCProgressDlg::~MCProgressDlg()
{
    ProgressEventGate::Instance().mfLeave();
}

MCProgressDlg* MCProgressDlg::MfCreate(QWidget* parent, BOOL cancellable)
{
    auto* dialog = new MCProgressDlg(parent, cancellable);
    const QRect area =
        parent ? parent->window()->geometry()
               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                   : QRect(0, 0, 800, 600));
    dialog->move(area.center() - dialog->rect().center());
    dialog->show();
    dialog->raise();
    dialog->repaint();
    return dialog;
}

void MCProgressDlg::OnInitDialog()
{
    // The template starts disabled: a dialog that cannot be cancelled takes no input at all.
    if (m_bCancelable) {
        setEnabled(true);
    } else {
        m_pCancel->hide();
        setEnabled(false);
    }
}

void MCProgressDlg::mfSetMinMax(int32_t minimum, int32_t maximum)
{
    m_nMin = minimum;
    m_nMax = maximum;
    m_pProgress->setRange(minimum, maximum);
}

void MCProgressDlg::mfSetMessage(const char* text, int32_t position)
{
    // Drawing a step costs far more than a quick step of the work (ten thousand search results
    // are ten thousand steps), and nobody reads a count that fast: a step is drawn when it brings
    // a new step text or the maximum, or when the run has not been drawn for kDrawSlowRunMs. Runs
    // of up to a hundred steps show every step.
    std::optional<std::string> step;
    if (text) {
        step = text;
    }
    const int64_t range = std::max<int64_t>(1, static_cast<int64_t>(m_nMax) - m_nMin);
    const int64_t hundredth = (static_cast<int64_t>(position) - m_nMin) * 100 / range;
    const bool everyStep = range <= 100;
    const bool draw = !m_shown.isValid() || step != m_shownStep || position >= m_nMax ||
                      (everyStep && hundredth != m_nShownHundredth) || m_shown.elapsed() >= kDrawSlowRunMs;
    m_pProgress->setUpdatesEnabled(draw);
    m_pProgress->setValue(position);
    if (draw) {
        m_pText->setText(text ? CString::Formatted("%s(%d/%d)", text, position, m_nMax).ToQString()
                              : CString::Formatted("%d/%d", position, m_nMax).ToQString());
        m_shownStep = std::move(step);
        m_nShownHundredth = hundredth;
        m_shown.start();
        repaint();
    }
    // Handing events through costs more than a quick step too; a click waits a few milliseconds.
    if (m_bCancelable && (draw || !m_polled.isValid() || m_polled.elapsed() >= kPollCancelMs)) {
        ProgressEventGate::Instance().mfPoll(this);
        m_polled.start();
    }
}

void MCProgressDlg::OnCancel()
{
    m_bCancel = 1;
}

void MCProgressDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnCancel();
}

void MCProgressDlg::DestroyWindow()
{
    hide();
    delete this;
}
