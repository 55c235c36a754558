#include "platform/win/QtPrompter.h"

#include "platform/mfc/MfcTypes.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

int showBox(const PromptRequest& request)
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

} // namespace

int QtPrompter::MessageBox(const PromptRequest& request)
{
    const QPointer<QWidget> focus = request.restoreFocus ? QApplication::focusWidget() : nullptr;
    const int answer = showBox(request);
    if (focus) {
        focus->setFocus();
    }
    return answer;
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
