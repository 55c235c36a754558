// The progress window on a real X server: while the user-interface thread waits for the workers,
// a worker's texts appear in what the X server shows, read back by the worker over a connection
// of its own. With QRVK_SHOT_DIR set, the last picture is saved there too.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "store/QRVKDIThread.h"
#include "store/QRVKDIThreadProgress.h"
#include "tests/support/DesktopScreen.h"

#include <QImage>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// The screen's pixels in rect, read from the X server, or a null image.
QImage readScreen(const QRect& rect)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(rect.x()),
                      static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                      static_cast<uint16_t>(rect.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection, cookie, nullptr), &std::free);
    QImage image;
    if (reply && reply->depth == 24 &&
        xcb_get_image_data_length(reply.get()) >= rect.width() * rect.height() * 4) {
        image = QImage(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    xcb_disconnect(connection);
    return image;
}

// The right-most column inside the frame that differs from the strip's background, -1 for none.
int inkEnd(const QImage& image)
{
    if (image.isNull()) {
        return -1;
    }
    const QRgb background = image.pixel(3, 3);
    int end = -1;
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) {
            if (image.pixel(x, y) != background) {
                end = std::max(end, x);
            }
        }
    }
    return end;
}

struct Seen
{
    QRect rect;
    int blank = -2;
    int shortText = -1;
    int longText = -1;
    QImage last;
};

// Waits, reading the screen, until the ink reaches past after; the ink end then.
int awaitInkPast(Seen& seen, int after)
{
    const auto start = std::chrono::steady_clock::now();
    int end = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        seen.last = readScreen(seen.rect);
        end = inkEnd(seen.last);
        if (end > after) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return end;
}

// One worker that shows two texts and checks each on the screen before it goes on.
class ShowingJob : public QRVKDIThread
{
public:
    ShowingJob(WORD id, Seen& seen) : QRVKDIThread(id), m_seen(seen) {}
    int mfThreadMain() override
    {
        m_seen.blank = inkEnd(readScreen(m_seen.rect));
        QRVKDIThreadProgress::MfNotifyMessage("Search");
        m_seen.shortText = awaitInkPast(m_seen, -1);
        QRVKDIThreadProgress::MfNotifyMessage("Keyword update start /srv/scans/2026/invoices");
        m_seen.longText = awaitInkPast(m_seen, m_seen.shortText);
        return 0;
    }
    void mfMergeThreadResult(QRVKDIThread*) override {}
    std::unique_ptr<QRVKDIThread> mfNewThread(WORD id) override
    {
        return std::make_unique<ShowingJob>(id, m_seen);
    }

private:
    Seen& m_seen;
};

} // namespace

TEST(ThreadProgressDesktopTest, AWorkersTextsShowWhileTheOwnerWaits)
{
    QRVKDIThreadProgress* window = QRVKDIThreadProgress::MfCreate(nullptr);
    Seen seen;
    seen.rect = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    auto ids = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
    ids->mfAdd(1);
    ShowingJob owner(0, seen);
    owner.mfRunThread(ids.get(), 0);
    window->DestroyWindow();
    if (!seen.last.isNull()) {
        MfSaveShot(seen.last, "thread-progress.png");
    }
    EXPECT_EQ(owner.mfGetErrorMessage(), "");
    // Blank at first, then each text, the longer reaching further, all while this thread waited.
    EXPECT_EQ(seen.blank, -1);
    EXPECT_GT(seen.shortText, 2);
    EXPECT_GT(seen.longText, seen.shortText);
}
