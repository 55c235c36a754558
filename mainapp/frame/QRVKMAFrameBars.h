// The main frame's four sizing bars (folder tree, managed folders, launcher, keywords), docked at the
// left, with their two groups: View Folder shows or hides the first three together, View Keyword the
// keyword bar, and the commands never leave both groups shown. The bars' sizes and the dock layout
// are kept in the profile section "BarState".
#pragma once

#include "mainapp/frame/QRVKMAResizeFrameBar.h"

#include <QObject>
#include <QSize>

#include <array>
#include <functional>

class QMainWindow;

class QRVKMAFrameBars : public QObject
{
    Q_OBJECT
public:
    enum Bar
    {
        FolderTree,
        ManagedFolders,
        Launcher,
        Keywords,
        BarCount
    };

    static constexpr const char* kBarStateSection = "BarState";
    static constexpr const char* kDockLayoutKey = "DockLayout";
    // Raised when the dock layout's form changes, so an old layout is not restored.
    static constexpr int kDockLayoutVersion = 1;
    static constexpr unsigned int kViewFolder = 32771;
    static constexpr unsigned int kViewKeyword = 32773;
    static constexpr int kBarIds[BarCount] = {59425, 59426, 59427, 59428};
    static constexpr int kPaneTemplates[BarCount] = {103, 134, 139, 140};
    static constexpr int kMinTrackHeight = 320;
    // The sizes a bar has until the user sizes it: wide enough for a folder name in its pane.
    static constexpr int kFirstWidth = 200;
    static constexpr int kFirstHeight = 80;

    explicit QRVKMAFrameBars(QMainWindow* frame);

    // Makes the bars around their panes (an empty pane stands in for a null one) and docks them at
    // the left in order; false when a bar cannot be made.
    bool mfCreate(const std::array<QWidget*, BarCount>& panes);
    // The close buttons' commands go to sink (the frame's router); without one they run here.
    void mfSetCommandSink(QRVKMAResizeFrameBar::CommandSink sink);

    // The dock layout, then every bar's sizes, from the profile; and back into it.
    void mfLoadBarState();
    void mfSaveBarState();

    void mfOnViewFolder();
    void mfOnViewKeyword();
    bool mfIsFolderBarShown() const;
    bool mfIsKeywordBarShown() const;

    QRVKMAResizeFrameBar* mfGetBar(Bar bar) const { return m_bars[bar]; }
    // The frame is never narrower than the folder-tree and keyword bars (33 at least), nor lower than 320.
    QSize mfGetMinTrackSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mfRunCommand(unsigned int id);
    void mfApplySizes();

    QMainWindow* m_pFrame;
    std::array<QRVKMAResizeFrameBar*, BarCount> m_bars = {};
    QRVKMAResizeFrameBar::CommandSink m_sink;
};
