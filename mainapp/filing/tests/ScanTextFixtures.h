// What the tests of scanning and searchable texts share: a managed folder of a temporary program
// tree with the recognition engine installed beside the program, documents of printed text, and the
// search texts read back from the folder's database file with SQLite itself.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "mainapp/filing/tests/FilingFixtures.h"
#include "platform/win/Prompter.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotify.h"
#include "tests/support/TempProgramTree.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

class QRVKDI_T_File;

class ScanTextTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The managed folder, with a trailing "/".
    QString Folder() const;
    // Writes a document of printed lines: its format by the name's extension (tif, png, jpg).
    void WriteTextDocument(const QString& name, const QStringList& lines);
    void WriteFile(const QString& name, const QByteArray& bytes);
    // A combination of the members, in order, as its list file.
    void WriteCombination(const QStringList& members);
    // The folder's records as the folder scan makes them (combinations holding their members).
    MCObCollection& Records();
    // The record of that name among Records(); for a combination, the name of its first member.
    QRVKDI_T_File* Record(const QString& name);
    // selection (made not owning) holds the records of the names.
    void Select(MCObCollection& selection, const QStringList& names);
    // The search text stored for the file name in the folder's database file; none without one.
    std::optional<QString> StoredText(const QString& name) const;
    // Stores text as the file's search text, as an earlier import would have.
    void StoreText(const QString& name, const QString& text);
    void SetEnv(const char* keyPath, const char* value);
    // The message boxes shown so far (the prompter also counts the file choosers, which have no text).
    std::vector<PromptRequest> BoxRequests() const;
    QStringList Boxes() const;

    TempProgramTree m_tree;
    QRVKDIDirSpacePtr m_space;
    QRVKDINotifyOf<BroadcastCounter> m_notify;

private:
    MCObCollection m_records;
    bool m_bScanned = false;
};
