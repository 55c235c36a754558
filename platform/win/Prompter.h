// Every message box, folder chooser and file chooser of the system goes through the one installed
// Prompter: Qt dialogs by default, a scripted one in tests.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

enum class PromptIcon { None, Information, Warning, Question, Error };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };

struct PromptRequest
{
    QString text;
    QString caption;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    bool topMost = true;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    // Shows a message box; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const PromptRequest& request) = 0;
    // A folder chosen by the user, or an empty text when cancelled.
    virtual QString ChooseFolder(const QString& caption, const QString& startFolder) = 0;
    // A file chosen by the user (save: a name to write), or an empty text when cancelled.
    virtual QString ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                               bool save) = 0;

    static Prompter& Current();
    // Installs a prompter for the whole process; null restores the Qt one.
    static void Install(std::shared_ptr<Prompter> prompter);
};

class QtPrompter : public Prompter
{
public:
    int MessageBox(const PromptRequest& request) override;
    QString ChooseFolder(const QString& caption, const QString& startFolder) override;
    QString ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                       bool save) override;
};
