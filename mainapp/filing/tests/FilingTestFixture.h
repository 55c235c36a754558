// The fixture of the filing tests: two managed folders A ("Intake") and B ("Customer") held open as
// views hold them, the folder-tree library installed, documents filed in A with their information,
// and a drop's data.
#pragma once

#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/filing/tests/FilingFixtures.h"

#include "platform/com/OleInput.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ShellFileDrop.h"
#include "settings/QRVKEVIF.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline const std::string kFiled =
    "keywords 2026 Tax | tag for the accountant | markers 1@1 2@1 | thumbnail 1";

class FilingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
        MfInstallPlugin(m_tree, "QRVKOXFV.so");
        MfRegisterRecordDragClasses();
        m_a = m_root.path() + "/Intake";
        m_b = m_root.path() + "/Customer";
        ASSERT_TRUE(QDir().mkpath(m_a));
        ASSERT_TRUE(QDir().mkpath(m_b));
        // Both folders are managed and open, as in views of the program: each has its database and a
        // space that holds it.
        m_spaceA = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(m_a));
        m_spaceB = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(m_b));
        m_spaceA->mfGetConnection();
        m_spaceB->mfGetConnection();
        TestPrompter().Clear();
    }
    void TearDown() override { TestPrompter().Clear(); }

    // Folders A and B afresh (the nth pair under the root), both managed and open; no records yet.
    void NewFolders(int n)
    {
        m_records.mfEmpty();
        m_a = QString("%1/intake %2").arg(m_root.path()).arg(n);
        m_b = QString("%1/customer %2").arg(m_root.path()).arg(n);
        ASSERT_TRUE(QDir().mkpath(m_a) && QDir().mkpath(m_b));
        m_spaceA = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(m_a));
        m_spaceB = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(m_b));
        m_spaceA->mfGetConnection();
        m_spaceB->mfGetConnection();
    }

    // Files name in A with keywords, comment, markers and thumbnail, and keeps its record as a drag
    // carries it.
    QRVKDI_T_File& Document(const QString& name, const QString& folder = QString())
    {
        m_records.mfAdd(
            MfFileDocument(folder.isEmpty() ? m_a : folder, name, {"Tax", "2026"}, "for the accountant")
                .release());
        return *static_cast<QRVKDI_T_File*>(m_records[m_records.mfGetEntry() - 1]);
    }
    // The shell's file list of a drag of these files.
    // Files the documents "page 00.tif" ... in A; their paths.
    std::vector<QString> Pages(int count)
    {
        std::vector<QString> paths;
        for (int i = 0; i < count; ++i) {
            const QString name = QString("page %1.tif").arg(i, 2, 10, QChar('0'));
            Document(name);
            paths.push_back(m_a + "/" + name);
        }
        return paths;
    }

    void Offer(const std::vector<QString>& paths)
    {
        std::vector<CString> files;
        for (const QString& path : paths) {
            files.push_back(CString::FromQString(path));
        }
        MfSetFileDropData(m_source.GetMimeData(), files, DROPEFFECT_NONE);
        m_data.Attach(&m_source.GetMimeData());
    }
    BOOL Paste(const QString& into, int32_t effect)
    {
        const CComPtr<IQRVKSFFolder> folder = MfFolderObjectAt(into);
        const CComPtr<IQRVKSFFolderContents> contents = MfContentsOf(folder);
        return MfPasteFiles(folder, contents, &m_records, &m_data, &m_notifier, effect);
    }

    TempProgramTree m_tree;
    QTemporaryDir m_root;
    QString m_a;
    QString m_b;
    QRVKDIDirSpacePtr m_spaceA;
    QRVKDIDirSpacePtr m_spaceB;
    MCObCollection m_records;
    COleDataSource m_source;
    COleDataObject m_data;
    QRVKDINotifyOf<BroadcastCounter> m_notifier;
};
