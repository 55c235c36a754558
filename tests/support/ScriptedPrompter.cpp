/*
 * Answers prompts from two queues, one of button codes for boxes and one of paths for choosers,
 * and logs each request before answering it. One mutex guards the log and both queues, so prompts
 * may come from another thread than the test's. Clear drops the log and unused answers together.
 */
#include "tests/support/ScriptedPrompter.h"

#include "platform/mfc/MfcTypes.h"

int ScriptedPrompter::MessageBox(const PromptRequest& request)
{
    const std::lock_guard lock(m_mutex);
    m_shown.push_back(request);
    // A planned answer is returned as is, without checking that the box offers that button.
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    switch (request.buttons) {
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
        return IDYES;
    default:
        return IDOK;
    }
}

QString ScriptedPrompter::ChooseFolder(const QString& caption, const QString&)
{
    const std::lock_guard lock(m_mutex);
    m_shown.push_back(PromptRequest{QString(), caption});
    if (m_paths.empty()) {
        return QString();
    }
    QString path = m_paths.front();
    m_paths.pop_front();
    return path;
}

QString ScriptedPrompter::ChooseFile(const QString& caption, const QString& startFolder, const QStringList&,
                                     bool)
{
    // Takes no lock itself: ChooseFolder locks the same mutex, which is not recursive. Both
    // choosers therefore share one path queue.
    return ChooseFolder(caption, startFolder);
}

void ScriptedPrompter::PlanAnswers(std::initializer_list<int> answers)
{
    const std::lock_guard lock(m_mutex);
    m_answers.insert(m_answers.end(), answers);
}

void ScriptedPrompter::PlanPaths(std::initializer_list<QString> paths)
{
    const std::lock_guard lock(m_mutex);
    m_paths.insert(m_paths.end(), paths);
}

std::vector<PromptRequest> ScriptedPrompter::Shown() const
{
    // Returns a copy, so the caller can read it while further prompts are logged.
    const std::lock_guard lock(m_mutex);
    return m_shown;
}

QStringList ScriptedPrompter::ShownTexts() const
{
    const std::lock_guard lock(m_mutex);
    QStringList texts;
    for (const PromptRequest& r : m_shown) {
        texts << r.text;
    }
    return texts;
}

void ScriptedPrompter::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_shown.clear();
    m_answers.clear();
    m_paths.clear();
}
