/*
 * Puts two permanent widgets at the right end of a status bar and passes text to and from the
 * first.
 */
#include "mainapp/frame/QRVKMAStatusPanes.h"

#include "mainapp/frame/QRVKMADiskPane.h"

#include <QLabel>
#include <QStatusBar>

QRVKMAStatusPanes::QRVKMAStatusPanes(QStatusBar* statusBar)
    : m_pStatusLine(new QLabel(statusBar)), m_pDiskPane(new QRVKMADiskPane(statusBar))
{
    m_pStatusLine->setObjectName("118");
    // The width of the pane's 43 blanks, as its string gives it.
    m_pStatusLine->setMinimumWidth(
        m_pStatusLine->fontMetrics().horizontalAdvance(QString(43, QLatin1Char(' '))));
    // Permanent widgets line up in the order added, so the text stands left of the disk pane.
    statusBar->addPermanentWidget(m_pStatusLine);
    statusBar->addPermanentWidget(m_pDiskPane);
}

void QRVKMAStatusPanes::mfSetStatusText(const QString& text)
{
    // Setting the same text again is skipped, which spares a needless update.
    if (m_pStatusLine->text() != text) {
        m_pStatusLine->setText(text);
    }
}

QString QRVKMAStatusPanes::mfGetStatusText() const
{
    return m_pStatusLine->text();
}
