#include "mainapp/frame/QRVKMADiskPane.h"

#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <thread>

// One question to the disk, shared by the pane and the thread that asks: whichever goes last frees it.
struct QRVKMADiskPane::Question
{
    std::mutex mutex;
    bool answered = false;
    QRVKMADiskUsage usage;
};

QRVKMADiskPane::QRVKMADiskPane(QWidget* parent) : QWidget(parent), m_query(MfQueryDiskUsage)
{
    setObjectName("117");
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { mfPoll(); });
    m_timer.start();
}

QRVKMADiskPane::~QRVKMADiskPane() = default;

void QRVKMADiskPane::mfPoll()
{
    if (m_pending) {
        bool answered = false;
        QRVKMADiskUsage usage;
        {
            const std::lock_guard lock(m_pending->mutex);
            answered = m_pending->answered;
            usage = m_pending->usage;
        }
        if (answered) {
            m_pending.reset();
            mfShow(MfMakeDiskPaneState(usage, m_caution));
        } else if (std::chrono::steady_clock::now() - m_askedAt >= m_staleLimit) {
            // The thread stays with its question until the mount answers; no second one joins it.
            mfShow(QRVKMADiskPaneState());
        }
    }
    if (!m_pending) {
        mfAsk();
    }
}

void QRVKMADiskPane::mfAsk()
{
    m_folder = MfReadEnvSetting(QRVKEVKey::DataFolderName,
                                QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTFTP));
    m_caution = MfParseCautionDiskRest(MfReadEnvSetting(QRVKEVKey::CautionDiskRest, "0"));
    auto question = std::make_shared<Question>();
    m_pending = question;
    m_askedAt = std::chrono::steady_clock::now();
    std::thread([question, query = m_query, folder = m_folder] {
        const QRVKMADiskUsage usage = query(folder);
        const std::lock_guard lock(question->mutex);
        question->usage = usage;
        question->answered = true;
    }).detach();
}

void QRVKMADiskPane::mfShow(const QRVKMADiskPaneState& state)
{
    if (state.text == m_state.text && state.ratio == m_state.ratio && state.caution == m_state.caution) {
        return;
    }
    const bool longer = state.text.GetLength() > m_state.text.GetLength();
    m_state = state;
    if (longer) {
        updateGeometry();
    }
    update();
}

QSize QRVKMADiskPane::sizeHint() const
{
    // The width of the pane's 32 blanks in the window's font, as the status bar measures its panes,
    // or of the text when that is wider: big disks' figures must not be cut.
    const QFontMetrics metrics(font());
    const int blanks = metrics.horizontalAdvance(QString(32, QLatin1Char(' ')));
    const int text = metrics.horizontalAdvance(m_state.text.ToQString());
    return QSize(std::max(blanks, text) + 8, metrics.height() + 4);
}

void QRVKMADiskPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect().adjusted(1, 1, -2, -2);
    if (m_state.ratio > 0 && m_state.ratio <= 1) {
        painter.fillRect(area, palette().color(QPalette::Button));
        painter.fillRect(QRect(area.left(), area.top(), int(area.width() * m_state.ratio), area.height()),
                         QColor(0, 255, 0));
    }
    painter.setPen(m_state.caution ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_state.text.ToQString());
}
