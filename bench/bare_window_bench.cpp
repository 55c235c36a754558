// The bare Qt widgets program the main program's start is measured against: one window with a line
// of text, shown; it says "painted" on its standard error once its first paint has ended, then
// waits to be ended.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {

class Window : public QLabel
{
public:
    Window() : QLabel(QStringLiteral("A bare window")) { resize(1024, 720); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "painted\n");
                std::fflush(stderr);
            });
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.show();
    return QApplication::exec();
}
