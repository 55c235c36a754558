// The in-process change broadcast: who is called, with what, in which order; the bucket copy; the
// save question that stops at the first no; nested broadcasts, notifiers leaving during a walk, and
// a handler's exception.
#include "COMDLL/mc/MCObCollection.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Tag.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Call
{
    const void* receiver;
    double sender;
    DWORD thread;
    std::string what;
};

// Records every call it receives in a log shared by the notifiers of a test.
class RecorderBase : public QRVKDINotify
{
public:
    explicit RecorderBase(std::vector<Call>& log, int senderOnly = 0) : QRVKDINotify(senderOnly), m_log(log)
    {
    }

    void mfOnNotifyDBUpdate(double sender, DWORD thread, MCObCollection* buckets) override
    {
        m_buckets.push_back(buckets);
        record(sender, thread, "db " + std::to_string(buckets ? buckets->mfGetEntry() : -1));
    }
    void mfOnNotifyCreateBackgroundThumbnail(double sender, DWORD thread, WORD space, double key) override
    {
        record(sender, thread, "thumbnail " + std::to_string(space) + " " + std::to_string(int(key)));
    }
    void mfOnNotifyMessage(double sender, DWORD thread, DWORD code, const char* text) override
    {
        m_texts.push_back(text ? text : "<null>");
        m_text = text;
        record(sender, thread, "message " + std::to_string(code) + " " + (text ? text : "<null>"));
        m_text = nullptr;
    }
    void mfOnNotifyRefreshWindow(double sender, DWORD thread) override { record(sender, thread, "refresh"); }
    void mfOnNotifyChangeCurrentFile(double sender, DWORD thread, QRVKDI_T_File* file) override
    {
        m_files.push_back(file);
        record(sender, thread, "file");
    }
    int mfOnNotifySaveOLEFile(double sender, DWORD thread) override
    {
        record(sender, thread, "save");
        return m_saveAnswer;
    }

    int m_saveAnswer = 1;
    // Runs inside every handler, after the call was logged.
    std::function<void()> m_during;
    std::vector<MCObCollection*> m_buckets;
    std::vector<std::string> m_texts;
    // The text of the message being handled, for m_during; none otherwise.
    const char* m_text = nullptr;
    std::vector<QRVKDI_T_File*> m_files;

private:
    void record(double sender, DWORD thread, std::string what)
    {
        m_log.push_back({this, sender, thread, std::move(what)});
        if (m_during) {
            m_during();
        }
    }

    std::vector<Call>& m_log;
};

using Recorder = QRVKDINotifyOf<RecorderBase>;

// A class that registers itself and forgets to unregister: its base does it, late.
class Forgetful : public QRVKDINotify
{
public:
    explicit Forgetful(std::vector<Call>& log) : m_log(log) { mfRegisterNotify(); }
    void mfOnNotifyRefreshWindow(double sender, DWORD thread) override
    {
        m_log.push_back({this, sender, thread, "refresh"});
    }

private:
    std::vector<Call>& m_log;
};

// Three buckets (inserted, updated, deleted), the first holding one comment.
std::unique_ptr<MCObCollection> threeBuckets(const char* comment = nullptr)
{
    auto buckets = std::make_unique<MCObCollection>();
    for (int n = 0; n < 3; ++n) {
        buckets->mfAdd(new MCObCollection());
    }
    if (comment) {
        auto* tag = new QRVKDI_T_Tag(7);
        tag->m_dblId = 42;
        tag->m_strTag = comment;
        static_cast<MCObCollection*>((*buckets)[0])->mfAdd(tag);
    }
    return buckets;
}

std::vector<std::string> whats(const std::vector<Call>& log)
{
    std::vector<std::string> out;
    for (const Call& call : log) {
        out.push_back(call.what);
    }
    return out;
}

} // namespace

TEST(NotifyTest, RegisteredNotifiersTakeTheNextIdsAndSenderOnlyOnesMinusOne)
{
    std::vector<Call> log;
    double first = 0;
    {
        Recorder a(log);
        Recorder b(log);
        Recorder sender(log, 1);
        first = a.mfGetNotifyId();
        EXPECT_GE(first, 1.0);
        EXPECT_EQ(b.mfGetNotifyId(), first + 1.0);
        EXPECT_EQ(sender.mfGetNotifyId(), -1.0);
        EXPECT_TRUE(a.mfIsRegisteredNotify());
        EXPECT_FALSE(sender.mfIsRegisteredNotify());
    }
    // Ids are never given again, also after their notifiers went.
    const Recorder later(log);
    EXPECT_EQ(later.mfGetNotifyId(), first + 2.0);
}

// Every broadcast reaches every registered notifier in registration order, the broadcaster
// included when it is registered, with the broadcaster's id (not the id it was asked to pass on)
// and the calling thread; a sender-only notifier is never called but can broadcast.
TEST(NotifyTest, EachBroadcastReachesEveryRegisteredNotifierWithTheSendersIdAndThread)
{
    QRVKDI_T_File file(3);
    const auto buckets = threeBuckets();
    struct Case
    {
        const char* name;
        std::function<void(QRVKDINotify&)> broadcast;
        std::string what;
    };
    const Case cases[] = {
        {"db update", [&](QRVKDINotify& n) { n.mfDoDBUpdate(buckets.get()); }, "db 3"},
        {"thumbnail", [](QRVKDINotify& n) { n.mfDoCreateBackgroundThumbnail(99.0, 5, 12.0); },
         "thumbnail 5 12"},
        {"message", [](QRVKDINotify& n) { n.mfDoMessage(99.0, 9, "scan done"); }, "message 9 scan done"},
        {"null message", [](QRVKDINotify& n) { n.mfDoMessage(99.0, 1, nullptr); }, "message 1 <null>"},
        {"refresh", [](QRVKDINotify& n) { n.mfDoRefreshWindow(); }, "refresh"},
        {"current file", [&](QRVKDINotify& n) { n.mfDoChangeCurrentFile(&file); }, "file"},
        {"save", [](QRVKDINotify& n) { EXPECT_EQ(n.mfDoSaveOLEFile(), 1); }, "save"},
    };
    for (const Case& c : cases) {
        for (const int senderOnly : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (senderOnly ? ", sender-only sender" : ", registered sender"));
            std::vector<Call> log;
            Recorder a(log);
            Recorder sender(log, senderOnly);
            Recorder b(log);
            c.broadcast(sender);
            std::vector<const void*> expected = {&a, &b};
            if (!senderOnly) {
                expected.insert(expected.begin() + 1, &sender);
            }
            ASSERT_EQ(log.size(), expected.size());
            for (size_t i = 0; i < log.size(); ++i) {
                EXPECT_EQ(log[i].receiver, expected[i]);
                EXPECT_EQ(log[i].sender, sender.mfGetNotifyId());
                EXPECT_EQ(log[i].thread, MfCurrentThreadSerial());
                EXPECT_EQ(log[i].what, c.what);
            }
        }
    }
    // From another thread, the thread id is that thread's.
    std::vector<Call> log;
    Recorder a(log);
    Recorder sender(log, 1);
    DWORD other = 0;
    std::thread([&] {
        other = MfCurrentThreadSerial();
        sender.mfDoRefreshWindow();
    }).join();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].thread, other);
    EXPECT_NE(other, MfCurrentThreadSerial());
}

TEST(NotifyTest, DatabaseUpdatesGoOutAsOneDeepCopyAndOnlyWhenThereAreBuckets)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<MCObCollection> buckets;
        size_t calls;
    };
    Case cases[] = {
        {"none", nullptr, 0},
        {"no members", std::make_unique<MCObCollection>(), 0},
        {"three empty buckets", threeBuckets(), 2},
        {"a change", threeBuckets("paid"), 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Call> log;
        Recorder a(log);
        Recorder b(log);
        Recorder sender(log, 1);
        sender.mfDoDBUpdate(c.buckets.get());
        ASSERT_EQ(log.size(), c.calls);
        if (c.calls == 0) {
            continue;
        }
        // Both receivers got the same copy, not the broadcaster's collection.
        ASSERT_EQ(a.m_buckets.size(), 1u);
        ASSERT_EQ(b.m_buckets.size(), 1u);
        EXPECT_EQ(a.m_buckets[0], b.m_buckets[0]);
        EXPECT_NE(a.m_buckets[0], c.buckets.get());
        EXPECT_EQ(whats(log), std::vector<std::string>(2, "db 3"));
    }
    // The copy holds copies of the records, with their contents.
    std::vector<Call> log;
    Recorder a(log);
    const auto buckets = threeBuckets("paid");
    Recorder sender(log, 1);
    const QRVKDI_T_Tag* seen = nullptr;
    std::string comment;
    double key = 0;
    a.m_during = [&] {
        auto* inserted = static_cast<MCObCollection*>((*a.m_buckets.back())[0]);
        seen = dynamic_cast<const QRVKDI_T_Tag*>((*inserted)[0]);
        comment = seen ? seen->m_strTag.str() : "";
        key = seen ? seen->m_dblId : 0;
    };
    sender.mfDoDBUpdate(buckets.get());
    ASSERT_TRUE(seen);
    EXPECT_NE(seen, (*static_cast<MCObCollection*>((*buckets)[0]))[0]);
    EXPECT_EQ(comment, "paid");
    EXPECT_EQ(key, 42);
}

TEST(NotifyTest, EachHandlerGetsACopyOfTheTextAndTheFileItself)
{
    std::vector<Call> log;
    Recorder a(log);
    Recorder b(log);
    Recorder c(log);
    // Every handler writes over the text it got, as handlers that cut a text up in place do: the
    // handlers after it and the sender still have the text as it was sent.
    for (Recorder* handler : {&a, &b, &c}) {
        handler->m_during = [handler] {
            if (handler->m_text) {
                char* const copy = const_cast<char*>(handler->m_text);
                std::memset(copy, '#', std::strlen(copy));
            }
        };
    }
    char text[] = "Folder /scans done";
    b.mfDoMessage(0.0, 4, text);
    b.mfDoMessage(0.0, 5, nullptr);
    b.mfDoMessage(0.0, 6, "");
    for (Recorder* handler : {&a, &b, &c}) {
        EXPECT_EQ(handler->m_texts, (std::vector<std::string>{"Folder /scans done", "<null>", ""}));
    }
    EXPECT_STREQ(text, "Folder /scans done");
    // The record itself.
    QRVKDI_T_File file(2);
    b.mfDoChangeCurrentFile(&file);
    EXPECT_EQ(a.m_files, std::vector<QRVKDI_T_File*>{&file});
    EXPECT_EQ(b.m_files, std::vector<QRVKDI_T_File*>{&file});
}

TEST(NotifyTest, TheSaveQuestionStopsAtTheFirstNo)
{
    struct Case
    {
        std::vector<int> answers;
        size_t asked;
        int result;
    };
    const Case cases[] = {
        {{}, 0, 1}, {{1, 1, 1}, 3, 1}, {{1, 0, 1}, 2, 0}, {{0, 1, 1}, 1, 0}, {{1, 1, 0}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        std::vector<Call> log;
        std::vector<std::unique_ptr<Recorder>> notifiers;
        for (const int answer : c.answers) {
            notifiers.push_back(std::make_unique<Recorder>(log));
            notifiers.back()->m_saveAnswer = answer;
        }
        Recorder sender(log, 1);
        EXPECT_EQ(sender.mfDoSaveOLEFile(), c.result);
        EXPECT_EQ(log.size(), c.asked);
    }
}

TEST(NotifyTest, AHandlerMayBroadcastAgainOnItsThread)
{
    std::vector<Call> log;
    Recorder a(log);
    Recorder b(log);
    // a answers a refresh with a message, which reaches both before the refresh goes on to b.
    a.m_during = [&] {
        if (log.back().what == "refresh") {
            a.mfDoMessage(0.0, 1, "inner");
        }
    };
    b.mfDoRefreshWindow();
    EXPECT_EQ(whats(log),
              (std::vector<std::string>{"refresh", "message 1 inner", "message 1 inner", "refresh"}));
    std::vector<const void*> order;
    for (const Call& call : log) {
        order.push_back(call.receiver);
    }
    EXPECT_EQ(order, (std::vector<const void*>{&a, &a, &b, &b}));
}

TEST(NotifyTest, NotifiersMadeOrDestroyedByAHandlerDuringTheWalk)
{
    std::vector<Call> log;
    auto first = std::make_unique<Recorder>(log);
    auto doomed = std::make_unique<Recorder>(log);
    auto last = std::make_unique<Recorder>(log);
    std::unique_ptr<Recorder> born;
    // The first one destroys the next and makes a new one: the destroyed one is not called, the
    // new one is reached by the same walk, being last.
    first->m_during = [&] {
        if (doomed) {
            doomed.reset();
            born = std::make_unique<Recorder>(log);
        }
    };
    Recorder sender(log, 1);
    sender.mfDoRefreshWindow();
    std::vector<const void*> order;
    for (const Call& call : log) {
        order.push_back(call.receiver);
    }
    EXPECT_EQ(order, (std::vector<const void*>{first.get(), last.get(), born.get()}));
    // The registry is whole afterwards: the next walk reaches the three that live, in order.
    log.clear();
    sender.mfDoRefreshWindow();
    EXPECT_EQ(log.size(), 3u);
    // A notifier that destroys itself in its handler.
    auto* self = new Recorder(log);
    self->m_during = [&] { delete self; };
    log.clear();
    sender.mfDoRefreshWindow();
    EXPECT_EQ(log.size(), 4u);
    log.clear();
    sender.mfDoRefreshWindow();
    EXPECT_EQ(log.size(), 3u);
}

TEST(NotifyTest, AHandlersExceptionEndsTheBroadcastAndFreesTheLock)
{
    std::vector<Call> log;
    Recorder a(log);
    Recorder b(log);
    a.m_during = [] { throw std::runtime_error("handler failed"); };
    const auto buckets = threeBuckets("x");
    EXPECT_THROW(a.mfDoDBUpdate(buckets.get()), std::runtime_error);
    EXPECT_EQ(log.size(), 1u);
    // The lock is free: another thread's broadcast goes through.
    a.m_during = nullptr;
    std::thread([&] { b.mfDoRefreshWindow(); }).join();
    EXPECT_EQ(log.size(), 3u);
}

TEST(NotifyTest, ANotifierThatForgetsToUnregisterIsTakenOutByItsBase)
{
    std::vector<Call> log;
    Recorder sender(log, 1);
    QtMsgType seen = QtDebugMsg;
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    static QtMsgType* s_seen = nullptr;
    s_seen = &seen;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) { *s_seen = type; });
    {
        const Forgetful forgetful(log);
        sender.mfDoRefreshWindow();
        EXPECT_EQ(log.size(), 1u);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(seen, QtWarningMsg);
    sender.mfDoRefreshWindow();
    EXPECT_EQ(log.size(), 1u);
}
