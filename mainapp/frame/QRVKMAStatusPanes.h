// The panes of the main frame's status bar after its message area: the status line of the active
// view (pane 118) and the disk pane (117).
#pragma once

#include <QString>

class QLabel;
class QRVKMADiskPane;
class QStatusBar;

class QRVKMAStatusPanes
{
public:
    // Adds both panes to the status bar, which owns them.
    explicit QRVKMAStatusPanes(QStatusBar* statusBar);

    // What the active view says of itself; "" with no active view.
    void mfSetStatusText(const QString& text);
    QString mfGetStatusText() const;
    QRVKMADiskPane* mfGetDiskPane() const { return m_pDiskPane; }

private:
    QLabel* m_pStatusLine;
    QRVKMADiskPane* m_pDiskPane;
};
