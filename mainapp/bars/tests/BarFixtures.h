// What the bars' tests share: a program tree with the tree and icon-list controls installed, a main
// frame made as the program makes it with the bars' panes, a detection thread that only records,
// and small helpers on folders and databases.
#pragma once

#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"
#include "mainapp/bars/QRVKMAFolderContainerDlg.h"
#include "mainapp/bars/QRVKMAKWContainerDlg.h"
#include "mainapp/frame/CMainFrame.h"
#include "tests/support/TempProgramTree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The detection thread's stand-in: keeps the known folders it is given.
class RecordingDetectWorker : public QRVKMADetectWorker
{
public:
    void mfStart() override { started = true; }
    void mfSetStop() override { stopped = true; }
    std::vector<CString> mfGetKnownFolders() override { return known; }
    void mfSetKnownFolders(const std::vector<CString>& folders) override { known = folders; }
    bool started = false;
    bool stopped = false;
    std::vector<CString> known;
};

class BarsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the frame with its bars (after the test has laid out its files).
    void MakeFrame();
    // Closes the frame for good: the bars save their lists.
    void DestroyFrame();

    QRVKMAFolderContainerDlg* Disk() const;
    QRVKMAControlFolderContainerDlg* Managed() const;
    QRVKMAKWContainerDlg* Keywords() const;

    // A folder under the test's scratch folder, made; its path.
    CString MakeFolder(const std::string& relative) const;
    CString DefaultFolder() const
    {
        return m_tree.Location("Default").Left(m_tree.Location("Default").GetLength() - 1);
    }
    CString ListFile() const { return m_tree.Location("Env") + "_QRVKCFL.ini"; }
    void WriteList(const std::string& content) const;
    std::string ReadList() const;
    std::vector<CString> ManagedPaths() const;
    // Selects path in the managed tree (root when empty).
    void SelectManaged(const CString& path) const;
    // Runs a command of a pane as the router would.
    static void Run(QRVKMACmdTarget* pane, UINT id);

    TempProgramTree m_tree;
    QTemporaryDir m_scratch;
    std::unique_ptr<CMainFrame> m_frame;
    RecordingDetectWorker* m_pDetect = nullptr;
    std::vector<CString> m_detectGiven;
};

// Raw SQLite on a database file: the texts of the first column of every row.
std::vector<std::string> SqlColumn(const CString& database, const std::string& sql);
void SqlRun(const CString& database, const std::string& sql);
