// A program tree with the four controls installed, the master database, and a managed folder whose
// documents carry keywords and comments, as the property dialogs meet them.
#pragma once

#include "platform/mfc/CString.h"
#include "store/QRVKDINotify.h"
#include "tests/support/TempProgramTree.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

class MCObCollection;
class QRVKDI_T_File;

// Counts the change broadcasts it receives.
class BroadcastCounter : public QRVKDINotify
{
public:
    void mfOnNotifyDBUpdate(double, DWORD, MCObCollection*) override { ++updates; }
    int updates = 0;
};

class CQRVKMAFPFilePropertyBase;
// Selects the shown keyword of that name in the pane's list, as a click does (the pane hears of it).
void MfSelectKeyword(CQRVKMAFPFilePropertyBase& pane, const char* name);

class PropertyFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new managed folder under the temporary folder; its space id.
    WORD mfMakeFolder(const char* name);
    // A document of the folder (1234 bytes unless the file is there) with a row, its keywords linked and its
    // comment set (none: no comment); its record, with the link cache read.
    std::unique_ptr<QRVKDI_T_File> mfMakeDocument(WORD space, const char* name,
                                                  std::initializer_list<const char*> keywords,
                                                  const char* comment);
    // Master keywords of these names.
    void mfMakeMasterKeywords(std::initializer_list<const char*> names);
    // What sqlite3 prints for the query on the folder's (or, for an empty folder, the master's)
    // database, lines sorted.
    QStringList mfQuery(const CString& folder, const char* sql) const;
    // The paths of the folders made, as the main program hands them to the dialogs.
    std::unique_ptr<MCObCollection> mfFolderPaths() const;

    TempProgramTree m_tree;
    QTemporaryDir m_tmp;
    QStringList m_folders;
    CString m_savedTemplate;
    CString m_savedMaster;
};
