/*
 * Answers prompts with modal Qt dialogs, each of which runs its own event loop until the user is
 * done. Message boxes are built from the request and their result is turned back into the ID
 * constants callers compare with. Folder and file choosers use Qt's own widgets, which lets the
 * usable-folder dialog add a status line and control the OK button. That dialog applies the
 * caller's test twice: when the selection changes and again on accepting.
 */
#include "platform/win/QtPrompter.h"

#include "platform/mfc/MfcTypes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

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
        // Set before exec shows the box, because changing window flags on a visible widget hides
        // it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Ok:
        return IDOK;
    // Cancel ends here, as does any result that is not one of the three buttons above.
    default:
        return IDCANCEL;
    }
}

} // namespace

int QtPrompter::MessageBox(const PromptRequest& request)
{
    // The focus is noted before the box takes it. The box runs an event loop in which that widget
    // may be deleted; the QPointer then turns null and the restore is skipped.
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

namespace {

// A folder dialog whose OK takes only a folder its test accepts.
class UsableFolderDialog : public QFileDialog
{
public:
    UsableFolderDialog(const QString& caption, const QString& startFolder,
                       const std::function<bool(const QString&)>& usable)
        : QFileDialog(nullptr, caption, startFolder), m_usable(usable)
    {
        setFileMode(QFileDialog::Directory);
        // Must precede the layout lookup: a native dialog would offer no Qt grid or button box to
        // work on.
        setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // The selected path stands as the status below the folders.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            // rowCount() is one past the last row index, so with rows 0 to 3 the label gets row 4,
            // across all columns.
            grid->addWidget(&m_status, grid->rowCount(), 0, 1, grid->columnCount());
        }
        connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { mfShow(path); });
        // Sets the status and button for the start folder, before any selection change has been
        // signalled. An empty start folder leaves the button disabled.
        mfShow(startFolder);
    }
    void accept() override
    {
        // The button follows only the last path shown, while a name typed into the field also
        // counts as selected, so the final choice is tested again. Returning without the base call
        // keeps the dialog open.
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && m_usable && !m_usable(chosen.first())) {
            return;
        }
        QFileDialog::accept();
    }

private:
    void mfShow(const QString& path)
    {
        m_status.setText(path);
        const bool usable = !path.isEmpty() && (!m_usable || m_usable(path));
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            // The dialog is left in its default open mode, where the accepting button is the
            // standard Open button whatever its label says.
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Open)) {
                ok->setEnabled(usable);
            }
        }
    }

    // A copy, but whatever the test captures by reference must still outlive the dialog.
    std::function<bool(const QString&)> m_usable;
    // The layout makes the dialog this label's parent. As a member it is destroyed before the
    // QFileDialog base deletes its children, and so leaves that list in time.
    QLabel m_status;
};

} // namespace

QString QtPrompter::ChooseUsableFolder(const QString& caption, const QString& startFolder,
                                       const std::function<bool(const QString&)>& usable)
{
    UsableFolderDialog dialog(caption, startFolder, usable);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().first();
}

QString QtPrompter::ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                               bool save)
{
    // Qt wants one text with ";;" between filters: "A (*.a)" and "B (*.b)" become "A (*.a);;B
    // (*.b)".
    const QString filter = filters.join(QStringLiteral(";;"));
    return save ? QFileDialog::getSaveFileName(nullptr, caption, startFolder, filter, nullptr,
                                               QFileDialog::DontUseNativeDialog)
                : QFileDialog::getOpenFileName(nullptr, caption, startFolder, filter, nullptr,
                                               QFileDialog::DontUseNativeDialog);
}
