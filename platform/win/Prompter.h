// Every message box, folder chooser and file chooser of the system goes through the one installed
// Prompter. A program with windows gets Qt's dialogs (QtPrompter, installed by GuardedApplication),
// a program without them the console one, and the tests a scripted one.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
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
    // The widget that had the keyboard focus gets it back once the box is answered.
    bool restoreFocus = false;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    // Shows a message box; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const PromptRequest& request) = 0;
    // A folder chosen by the user, or an empty text when cancelled.
    virtual QString ChooseFolder(const QString& caption, const QString& startFolder) = 0;
    // A folder that usable accepts: a chooser with windows shows the selected path as its status
    // and offers OK only for such a folder; any other gives ChooseFolder's answer when usable takes
    // it, else an empty text.
    virtual QString ChooseUsableFolder(const QString& caption, const QString& startFolder,
                                       const std::function<bool(const QString&)>& usable);
    // A file chosen by the user (save: a name to write), or an empty text when cancelled.
    virtual QString ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                               bool save) = 0;

    // The installed prompter, else the program's default one.
    static Prompter& Current();
    // Installs a prompter for the whole process; null goes back to the default one.
    static void Install(std::shared_ptr<Prompter> prompter);
    // The prompter used while none is installed; null restores the console one.
    static void SetDefault(std::shared_ptr<Prompter> prompter);
};

// The default of a program without windows: each box's caption and text go to standard error and
// the answer is the one that changes nothing (OK for a plain box, else Cancel or No); every chooser
// is cancelled.
class ConsolePrompter : public Prompter
{
public:
    int MessageBox(const PromptRequest& request) override;
    QString ChooseFolder(const QString& caption, const QString& startFolder) override;
    QString ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                       bool save) override;
};
