// The splash window of the start: bitmap 116 (from the resource file "QRVKMALC.rcc" when it holds
// ":/QRVKMALC/bitmaps/116.png", else the program's own picture) centred on the screen for 750 ms,
// or until the first key press or click anywhere in the program, which is still processed.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QRVKMASplashWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShowMs = 750;

    static void MfEnableSplash(bool enable);
    // Shows the window once; nothing when disabled or already shown.
    static void MfShowSplash(QWidget* parent);
    // Hides the window when event is user input; true when it did.
    static bool MfHideSplashOnInput(const QEvent* event);
    // The splash window while it shows, else null.
    static QRVKMASplashWnd* MfGetSplash();
    // Bitmap 116.
    static QImage MfLoadBitmap();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit QRVKMASplashWnd(QImage bitmap, QWidget* parent);
    ~QRVKMASplashWnd() override;
    void mfHide();

    QImage m_bitmap;
};
