// A sizing bar that hosts one pane filling it and, when its close button is pressed, sends a command
// instead of closing (the main frame's View Folder or View Keyword), so that a bar group goes as one.
#pragma once

#include "mainapp/frame/QRVKMAResizeBar.h"

#include <QPointer>

#include <functional>

class QRVKMAResizeFrameBar : public QRVKMAResizeBar
{
    Q_OBJECT
public:
    using CommandSink = std::function<void(unsigned int id)>;

    // The pane fills the bar; the bar does not own it beyond Qt's parenthood.
    void mfSetHostedDialog(QWidget* pane);
    QWidget* mfGetHostedDialog() const { return m_pPane; }
    // The command the close button sends (0: the button does nothing) and where it goes.
    void mfSetCloseCommand(unsigned int id) { m_nCloseCommand = id; }
    unsigned int mfGetCloseCommand() const { return m_nCloseCommand; }
    void mfSetCommandSink(CommandSink sink) { m_sink = std::move(sink); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QPointer<QWidget> m_pPane;
    unsigned int m_nCloseCommand = 0;
    CommandSink m_sink;
};
