/*
 * Routes prompts through a process-wide pair of prompters, the installed one ahead of the
 * fallback, and supplies the console prompter that answers without a user. One mutex guards both
 * pointers while they are picked or replaced; the prompt itself runs after its release, so a long
 * wait for an answer blocks no other caller of Current.
 */
#include "platform/win/Prompter.h"

#include "platform/mfc/MfcTypes.h"

#include <cstdio>
#include <mutex>

namespace {

struct Prompters
{
    std::mutex mutex;
    std::shared_ptr<Prompter> installed;
    std::shared_ptr<Prompter> fallback = std::make_shared<ConsolePrompter>();
};

Prompters& prompters()
{
    static Prompters instance;
    return instance;
}

} // namespace

Prompter& Prompter::Current()
{
    Prompters& p = prompters();
    const std::lock_guard lock(p.mutex);
    return p.installed ? *p.installed : *p.fallback;
}

QString Prompter::ChooseUsableFolder(const QString& caption, const QString& startFolder,
                                     const std::function<bool(const QString&)>& usable)
{
    const QString chosen = ChooseFolder(caption, startFolder);
    // An empty test accepts any chosen folder; a cancelled choice is never put to the test.
    return !chosen.isEmpty() && (!usable || usable(chosen)) ? chosen : QString();
}

void Prompter::Install(std::shared_ptr<Prompter> prompter)
{
    Prompters& p = prompters();
    const std::lock_guard lock(p.mutex);
    p.installed = std::move(prompter);
}

void Prompter::SetDefault(std::shared_ptr<Prompter> prompter)
{
    Prompters& p = prompters();
    const std::lock_guard lock(p.mutex);
    // Null becomes a new console prompter, so the fallback is never null and Current can
    // dereference it unchecked.
    p.fallback = prompter ? std::move(prompter) : std::make_shared<ConsolePrompter>();
}

int ConsolePrompter::MessageBox(const PromptRequest& request)
{
    std::fprintf(stderr, "%s: %s\n", request.caption.toUtf8().constData(), request.text.toUtf8().constData());
    std::fflush(stderr);
    switch (request.buttons) {
    case PromptButtons::Ok:
        return IDOK;
    case PromptButtons::YesNo:
        // A Yes/No box has no Cancel to return, so No is the answer that declines.
        return IDNO;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
        break;
    }
    return IDCANCEL;
}

QString ConsolePrompter::ChooseFolder(const QString&, const QString&)
{
    return QString();
}

QString ConsolePrompter::ChooseFile(const QString&, const QString&, const QStringList&, bool)
{
    return QString();
}
