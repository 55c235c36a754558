// The splash window of a viewer program's start (the document viewer's 133, the slide show's 132):
// the program's name, shown over the desktop without taking the focus while the document loads, and
// gone once the program's own window shows.
#pragma once

#include <QString>
#include <QWidget>

class QRVKDWSplashWnd : public QWidget
{
public:
    static constexpr int IDD_VIEWER_SPLASH = 133;
    static constexpr int IDD_SLIDESHOW_SPLASH = 132;

    // Shows itself at once, centred on the screen under the pointer, painted before it returns.
    QRVKDWSplashWnd(int templateId, QString title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strTitle;
};
