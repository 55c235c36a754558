// The main of every test program: an offscreen application with the C numeric locale and the
// scripted prompter, or, when started with --qrvk-helper=<name>, that helper process. Every test
// process gets a runtime folder of its own, so its single instances and broadcasts never meet those
// of the user's running programs or of test programs running beside it; its helpers share it.
#include "platform/win/GuardedApplication.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

std::shared_ptr<ScriptedPrompter>& scripted()
{
    static std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    return prompter;
}

} // namespace

ScriptedPrompter& TestPrompter()
{
    return *scripted();
}

int main(int argc, char** argv)
{
    // Test discovery runs this program at build time, without ctest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QTemporaryDir> runtime;
    if (!MfIsHelperInvocation(argc, argv)) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/qrvk-runtime-XXXXXX");
        if (!runtime->isValid() || ::chmod(runtime->path().toLocal8Bit().constData(), 0700) != 0) {
            std::fprintf(stderr, "cannot make a private runtime folder in %s\n",
                         QDir::tempPath().toLocal8Bit().constData());
            return 1;
        }
        setenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit().constData(), 1);
        // SANE reads its configuration once per process: whichever test first touches a scanner,
        // every test of the process sees the test backend only, never the machine's devices.
        MfUseSaneTestBackend();
    }
    GuardedApplication app(argc, argv);
    Prompter::Install(scripted());

    const int helperResult = MfRunHelperFromArguments(argc, argv);
    if (helperResult >= 0) {
        std::fflush(stdout);
        return helperResult;
    }
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    return result;
}
