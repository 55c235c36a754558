// The prompter of every program with windows: Qt's message boxes and non-native file dialogs.
// Library qrvkplatformwidgets.
#pragma once

#include "platform/win/Prompter.h"

class QtPrompter : public Prompter
{
public:
    int MessageBox(const PromptRequest& request) override;
    QString ChooseFolder(const QString& caption, const QString& startFolder) override;
    QString ChooseUsableFolder(const QString& caption, const QString& startFolder,
                               const std::function<bool(const QString&)>& usable) override;
    QString ChooseFile(const QString& caption, const QString& startFolder, const QStringList& filters,
                       bool save) override;
};
