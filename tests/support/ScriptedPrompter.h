// The prompter of every test: records each box and chooser it is asked for and gives the planned
// answers in order (then the default answer of the box).
#pragma once

#include "platform/win/Prompter.h"

#include <deque>
#include <mutex>
#include <vector>

class ScriptedPrompter : public Prompter
{
public:
    int MessageBox(const PromptRequest& request) override;
    QString ChooseFolder(const QString& caption, const QString& startFolder) override;
    QString ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                       bool save) override;

    // Answers for the next boxes (IDOK, IDYES, ...) and choosers (paths; "" = cancelled).
    void PlanAnswers(std::initializer_list<int> answers);
    void PlanPaths(std::initializer_list<QString> paths);
    std::vector<PromptRequest> Shown() const;
    QStringList ShownTexts() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<PromptRequest> m_shown;
    std::deque<int> m_answers;
    std::deque<QString> m_paths;
};

// The scripted prompter the test main installed.
ScriptedPrompter& TestPrompter();
