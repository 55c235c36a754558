/*
 * Checks that a damaged resource file and an endpoint that cannot listen log nothing by default,
 * and log under their own category once the filter rules enable warnings. A recorder replaces Qt's
 * message handler for the length of the test and collects categories in static storage, since the
 * handler is a plain function. Each failure is provoked twice, with Take() emptying the record
 * around each run.
 */
#include "platform/ipc/LocalEndpoint.h"
#include "platform/mfc/CException.h"
#include "platform/win/ResourceModule.h"
#include "tests/support/TempProgramTree.h"

#include <QFile>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The categories of every message Qt is handed meanwhile.
class MessageRecorder
{
public:
    // The previous handler is kept for the destructor to restore. Messages are not passed on to it
    // meanwhile.
    MessageRecorder() { m_previous = qInstallMessageHandler(&MessageRecorder::record); }
    ~MessageRecorder() { qInstallMessageHandler(m_previous); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // The categories recorded since the last call, joined by ",".
    static std::string Take()
    {
        // Qt may call the handler from any thread, so reading and emptying the list happen under
        // one lock and no message is lost between them.
        const std::lock_guard lock(mutex());
        return std::exchange(categories(), QStringList()).join(',').toStdString();
    }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString&)
    {
        const std::lock_guard lock(mutex());
        categories() << QString::fromUtf8(context.category ? context.category : "");
    }
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static QStringList& categories()
    {
        static QStringList instance;
        return instance;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Failures the callers already hear of as errors print nothing unless the usual logging rules ask
// for the warnings.
TEST(Diagnostics, LibraryWarningsAreQuietUntilTheLoggingRulesAskForThem)
{
    const TempProgramTree tree;
    ASSERT_TRUE([&] {
        QFile damaged((tree.ProgramFolder() + "QUIETLC.rcc").ToQString());
        return damaged.open(QIODevice::WriteOnly) && damaged.write("not a resource file") > 0;
    }());
    const struct
    {
        const char* category;
        std::function<void()> fail;
    } cases[] = {
        {"qrvk.resources",
         [] {
             const ResourceModule module("QUIET", {{1, "built in"}}, 0);
             EXPECT_EQ(module.LoadString(1), CString("built in"));
         }},
        {"qrvk.ipc",
         [&] {
             LocalEndpoint endpoint([](const CString&) { return CString(); });
             EXPECT_THROW(endpoint.Listen(tree.Root() + "no such folder/endpoint"), CFileException);
         }},
    };
    const MessageRecorder recorder;
    for (const auto& c : cases) {
        // Drops whatever was logged before this case, so the next check sees only its own failure.
        MessageRecorder::Take();
        c.fail();
        EXPECT_EQ(MessageRecorder::Take(), "") << c.category;

        QLoggingCategory::setFilterRules(QStringLiteral("qrvk.*.warning=true"));
        c.fail();
        QLoggingCategory::setFilterRules(QString());
        // Equality also demands a single message: two warnings would read "qrvk.ipc,qrvk.ipc".
        EXPECT_EQ(MessageRecorder::Take(), c.category);
    }
}
