/*
 * Checks messages posted to a QObject through a numeric window handle: delivery in order, dropping
 * when the window is gone, removal by number, cloning, and posts racing the destruction. Window
 * records what reaches it, and Payload keeps a shared count of its living copies, so a test can
 * tell a destroyed message from a leaked one. Posting only queues; the tests deliver by calling
 * sendPostedEvents on the thread that owns the window.
 */
#include "platform/win/PostedMessage.h"
#include "platform/win/WindowHandles.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// WM_APP is 0x8000, so this is 0x800B, the number the first test expects.
constexpr UINT kMessage = WM_APP + 11;
constexpr UINT kOtherMessage = WM_APP + 2;

// A payload that counts its living copies, so a dropped message shows whether it was destroyed.
struct Payload
{
    explicit Payload(int value, std::shared_ptr<std::atomic<int>> alive = nullptr)
        : value(value), alive(std::move(alive))
    {
        count(+1);
    }
    Payload(const Payload& other) : value(other.value), alive(other.alive) { count(+1); }
    // The counter moves along with the value. The source is left with a null pointer and its
    // destructor counts nothing, so a move leaves the total unchanged.
    Payload(Payload&& other) noexcept : value(other.value), alive(std::move(other.alive)) {}
    ~Payload() { count(-1); }
    void count(int delta)
    {
        if (alive) {
            *alive += delta;
        }
    }
    int value;
    std::shared_ptr<std::atomic<int>> alive;
};

// An event is taken only when both its number and its payload type match; the rest goes on to
// QObject, which Qt's own events rely on.
class Window : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (const Payload* p = PostedMessage<Payload>::From(e, kMessage)) {
            // The number is read back from the event's type, so the test also proves that it
            // arrived unchanged.
            m_received.push_back({static_cast<UINT>(e->type()), p->value});
            return true;
        }
        if (PostedMessage<Payload>::From(e, kOtherMessage)) {
            // The -1 marks a message of the other number; its payload value is not recorded.
            m_received.push_back({kOtherMessage, -1});
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::pair<UINT, int>> m_received;
};

} // namespace

TEST(WindowMessage, PostReachesTheWindowWithItsNumberAndPayload)
{
    Window window;
    const HWND handle = MfGetWindowHandle(&window);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(MfGetWindowHandle(&window), handle);
    EXPECT_EQ(MfGetWindowFromHandle(handle), &window);
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(MfGetWindowHandle(nullptr), 0u);
    EXPECT_FALSE(IsWindow(0));

    EXPECT_TRUE(MfPostMessage(handle, kMessage, Payload(7)));
    EXPECT_TRUE(MfPostMessage(handle, kMessage, Payload(8)));
    EXPECT_TRUE(window.m_received.empty()); // posted, not sent
    QCoreApplication::sendPostedEvents(&window);
    const std::vector<std::pair<UINT, int>> expected = {{0x800B, 7}, {0x800B, 8}};
    EXPECT_EQ(window.m_received, expected);
}

TEST(WindowMessage, PostToAGoneWindowIsDroppedAndItsHandleNeverReturns)
{
    auto alive = std::make_shared<std::atomic<int>>(0);
    HWND gone = 0;
    {
        Window window;
        gone = MfGetWindowHandle(&window);
        // Queued when the window goes: destroyed with it, never delivered.
        EXPECT_TRUE(MfPostMessage(gone, kMessage, Payload(1, alive)));
        // Just the queued copy is left: the temporary handed to the post is gone by now.
        EXPECT_EQ(*alive, 1);
    }
    EXPECT_EQ(*alive, 0);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(MfGetWindowFromHandle(gone), nullptr);
    // A refused post must not keep the payload, so the count is back at 0 after the call.
    EXPECT_FALSE(MfPostMessage(gone, kMessage, Payload(2, alive)));
    EXPECT_EQ(*alive, 0);

    Window next;
    const HWND nextHandle = MfGetWindowHandle(&next);
    // If the handle were given out again, a late post meant for the old window would land in the
    // new one.
    EXPECT_NE(nextHandle, gone);
    EXPECT_FALSE(MfPostMessage(gone, kMessage, Payload(3)));
    QCoreApplication::sendPostedEvents(&next);
    EXPECT_TRUE(next.m_received.empty());
}

TEST(WindowMessage, RemovingQueuedMessagesTakesOnlyThatNumber)
{
    auto alive = std::make_shared<std::atomic<int>>(0);
    Window window;
    const HWND handle = MfGetWindowHandle(&window);
    MfPostMessage(handle, kMessage, Payload(1, alive));
    MfPostMessage(handle, kOtherMessage, Payload(2, alive));
    MfPostMessage(handle, kMessage, Payload(3, alive));
    MfRemovePostedMessages(handle, kMessage);
    // Messages 1 and 3 are destroyed with their payloads; message 2 stays queued.
    EXPECT_EQ(*alive, 1);
    QCoreApplication::sendPostedEvents(&window);
    const std::vector<std::pair<UINT, int>> expected = {{kOtherMessage, -1}};
    EXPECT_EQ(window.m_received, expected);
}

TEST(WindowMessage, ClonedMessageKeepsItsPayload)
{
    const PostedMessage<Payload> message(kMessage, Payload(42));
    // The caller owns the clone, hence the unique_ptr.
    const std::unique_ptr<QEvent> copy(message.clone());
    const Payload* payload = PostedMessage<Payload>::From(copy.get(), kMessage);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->value, 42);
    EXPECT_EQ(PostedMessage<Payload>::From(copy.get(), kOtherMessage), nullptr);
    // The number matches here but the payload type does not, and From must return null instead of
    // reading a Payload as an int.
    EXPECT_EQ(PostedMessage<int>::From(copy.get(), kMessage), nullptr);
}

// Workers post while the window is destroyed on its own thread: every message is either delivered
// or destroyed, none reaches the freed window (the sanitizers see a use after free otherwise).
TEST(WindowMessage, PostsRacingTheWindowsDestructionAreDeliveredOrDropped)
{
    // The outcome depends on timing, so the race is repeated with a fresh window each round.
    for (int round = 0; round < 20; ++round) {
        auto alive = std::make_shared<std::atomic<int>>(0);
        auto window = std::make_unique<Window>();
        const HWND handle = MfGetWindowHandle(window.get());
        std::atomic<bool> go{false};
        std::atomic<int> accepted{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < 3; ++t) {
            posters.emplace_back([&] {
                // The posters spin until all of them exist, so that their posts overlap with the
                // delivery and the destruction below.
                while (!go) {
                    std::this_thread::yield();
                }
                for (int i = 0; i < 200; ++i) {
                    if (MfPostMessage(handle, kMessage, Payload(i, alive))) {
                        ++accepted;
                    }
                }
            });
        }
        go = true;
        QCoreApplication::sendPostedEvents(window.get());
        const size_t deliveredBefore = window->m_received.size();
        // The window goes while posters may still be running; their later posts must be refused.
        window.reset();
        // The counts are final only after the joins: until then a poster may hold a payload or
        // have yet to count an accepted post.
        for (std::thread& poster : posters) {
            poster.join();
        }
        EXPECT_EQ(*alive, 0);
        // Messages accepted after the delivery are dropped with the window, so fewer may be
        // delivered than accepted.
        EXPECT_LE(deliveredBefore, static_cast<size_t>(accepted.load()));
        EXPECT_FALSE(MfPostMessage(handle, kMessage, Payload(0)));
    }
}
