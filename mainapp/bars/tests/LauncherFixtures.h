// What the launcher bar's tests share: a managed folder (ScanTextTest), a desktop of our own (XDG
// folders with a mail client registered for "mailto", printers of our choosing), programs in the
// launch list, a launcher that records every program started, and drops made as a folder view
// makes them.
#pragma once

#include "mainapp/bars/QRVKMALaunchContainerDlg.h"
#include "mainapp/filing/tests/ScanTextFixtures.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "tests/support/ScopedEnv.h"

#include <QMimeData>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class RecordingLauncher : public QRVKMALauncher
{
public:
    struct Start
    {
        QString program;
        QStringList args;
    };
    Result Run(const QString& program, const QStringList& args, int) override
    {
        starts.push_back({program, args});
        return {true, true, 0, QString()};
    }
    bool StartDetached(const QString& program, const QStringList& args, QString&) override
    {
        starts.push_back({program, args});
        return true;
    }
    std::vector<Start> starts;
};

class LauncherTest : public ScanTextTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers a mail client for "mailto" in the test's own desktop folders.
    void RegisterMailClient(const QString& name);
    // An executable script named name in a folder outside the managed one; its path.
    QString Program(const QString& name);
    // The launch list's lines as the setup page writes them.
    void SetLaunchList(const QStringList& lines);
    // The drag data of the named documents of the folder, kind 1, as a folder view offers it.
    std::unique_ptr<QMimeData> DocumentDrop(const QStringList& names);
    // Items the bar shows, of those asked about.
    std::vector<std::pair<int, int>> Shown(QRVKMALaunchContainerDlg& bar,
                                           const std::vector<std::pair<int, int>>& asked);
    QString NameOf(QRVKMALaunchContainerDlg& bar, int id1, int id2);

    QTemporaryDir m_desktop;
    QTemporaryDir m_programs;
    std::shared_ptr<RecordingLauncher> m_launcher;

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};
