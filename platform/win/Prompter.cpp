#include "platform/win/Prompter.h"

#include "platform/mfc/MfcTypes.h"

#include <QFileDialog>
#include <QMessageBox>

#include <mutex>

namespace {

std::mutex& prompterMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Prompter>& installed()
{
    static std::shared_ptr<Prompter> prompter = std::make_shared<QtPrompter>();
    return prompter;
}

} // namespace

Prompter& Prompter::Current()
{
    const std::lock_guard lock(prompterMutex());
    return *installed();
}

void Prompter::Install(std::shared_ptr<Prompter> prompter)
{
    const std::lock_guard lock(prompterMutex());
    installed() = prompter ? std::move(prompter) : std::make_shared<QtPrompter>();
}

int QtPrompter::MessageBox(const PromptRequest& request)
{
    QMessageBox box;
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.icon) {
    case PromptIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case PromptIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case PromptIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case PromptIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (request.buttons) {
    case PromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case PromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case PromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case PromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    box.setWindowModality(Qt::ApplicationModal);
    if (request.topMost) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Ok:
        return IDOK;
    default:
        return IDCANCEL;
    }
}

QString QtPrompter::ChooseFolder(const QString& caption, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(nullptr, caption, startFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

QString QtPrompter::ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                               bool save)
{
    const QString filter = filters.join(QStringLiteral(";;"));
    return save ? QFileDialog::getSaveFileName(nullptr, caption, startFolder, filter, nullptr,
                                               QFileDialog::DontUseNativeDialog)
                : QFileDialog::getOpenFileName(nullptr, caption, startFolder, filter, nullptr,
                                               QFileDialog::DontUseNativeDialog);
}
