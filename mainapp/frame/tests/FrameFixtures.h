// What the frame's tests share: a main frame made as the program makes it, shown and active; a view
// and a bar pane that record the commands reaching them; a view that stays busy until told.
#pragma once

#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAView.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The commands that reached a target, in order.
struct CommandLog
{
    std::vector<UINT> commands;
    bool Got(UINT id) const { return std::find(commands.begin(), commands.end(), id) != commands.end(); }
};

// Handles the commands it is given (and enables them), recording each.
class RecordingTarget : public QRVKMACmdTarget
{
public:
    explicit RecordingTarget(std::vector<UINT> handled) : m_handled(std::move(handled)) {}
    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override
    {
        if (std::find(m_handled.begin(), m_handled.end(), id) == m_handled.end()) {
            return false;
        }
        if (code == Code::Command) {
            m_log.commands.push_back(id);
        } else if (code == Code::Update) {
            ui->Enable(true);
        }
        return true;
    }
    CommandLog m_log;

private:
    std::vector<UINT> m_handled;
};

// A view with a list (so it can hold the focus) that handles the given commands, and is busy while
// m_bBusy is set.
class RecordingView : public QRVKMAView
{
public:
    RecordingView(QRVKMADocument* document, QWidget* parent, std::vector<UINT> handled)
        : QRVKMAView(document, parent), m_target(std::move(handled))
    {
        auto* layout = new QVBoxLayout(this);
        m_pList = new QListWidget(this);
        m_pList->addItem("item");
        layout->addWidget(m_pList);
        setFocusProxy(m_pList);
    }
    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override
    {
        return m_target.mfOnCmdMsg(id, code, ui);
    }
    BOOL mfIsReadyToClose() override
    {
        ++m_nBusyAsked;
        return m_bBusy ? 0 : 1;
    }
    RecordingTarget m_target;
    QListWidget* m_pList = nullptr;
    bool m_bBusy = false;
    int m_nBusyAsked = 0;
};

// A bar pane: a list that handles the given commands.
class RecordingPane : public QWidget, public QRVKMACmdTarget
{
public:
    RecordingPane(std::vector<UINT> handled) : m_target(std::move(handled))
    {
        auto* layout = new QVBoxLayout(this);
        m_pList = new QListWidget(this);
        m_pList->addItem("keyword");
        layout->addWidget(m_pList);
    }
    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override
    {
        return m_target.mfOnCmdMsg(id, code, ui);
    }
    RecordingTarget m_target;
    QListWidget* m_pList = nullptr;
};

// A frame with one document template whose views are RecordingViews handling the given commands.
class FrameFixture
{
public:
    explicit FrameFixture(std::vector<UINT> viewCommands = {})
        : m_template(
              106, [] { return std::make_unique<QRVKMADocument>(); },
              [this, viewCommands](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
                  auto* view = new RecordingView(&document, parent, viewCommands);
                  m_views.push_back(view);
                  return view;
              })
    {
        EXPECT_TRUE(m_frame.mfCreate());
        m_frame.resize(800, 600);
        m_frame.show();
        m_frame.activateWindow();
        QApplication::setActiveWindow(&m_frame);
    }

    RecordingView* Open(const char* path = "/folder")
    {
        CChildFrame* child = m_template.OpenDocumentFile(path, *m_frame.mfGetMdiArea());
        EXPECT_NE(child, nullptr);
        QCoreApplication::processEvents();
        return m_views.empty() ? nullptr : m_views.back();
    }

    CMainFrame m_frame;
    QRVKMADocTemplate m_template;
    std::vector<RecordingView*> m_views;
};
