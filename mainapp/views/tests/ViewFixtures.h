// What the folder view's tests share: a temporary program tree with the item controls and the folder
// objects installed, managed folders of small real image files, folder windows opened as the program
// opens them, and the items the controls hold.
#pragma once

#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// The item identities of a control, in display order (the selection is left as it was).
inline std::vector<std::pair<int32_t, double>> MfSelectedItems(QRVKMAILVControlBase& control)
{
    MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 10, 10);
    control.GetSelectedsList(&ids);
    std::vector<std::pair<int32_t, double>> items;
    for (int32_t i = 0; i < ids.mfGetEntry(); ++i) {
        items.emplace_back(ids[i].wSpaceId, ids[i].dKey);
    }
    return items;
}

// Every item of a control; selects them all on the way and leaves none selected.
inline std::vector<std::pair<int32_t, double>> MfAllItems(QRVKMAILVControlBase& control)
{
    control.SelectAll(VARIANT_TRUE);
    std::vector<std::pair<int32_t, double>> items = MfSelectedItems(control);
    control.SelectAll(VARIANT_FALSE);
    return items;
}

// One number a query gives on the folder's database, read by the sqlite3 program (-1 on failure).
// It waits while a writer of the program commits, as the program's own readers do.
inline int MfCountInDatabase(const CString& folder, const char* sql)
{
    QProcess sqlite;
    sqlite.start("sqlite3",
                 {"-cmd", ".timeout 30000", folder.ToQString() + QRVKDIDirSpace::kDatabaseFileName, sql});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3: " << sqlite.readAllStandardError().toStdString();
        return -1;
    }
    return sqlite.readAllStandardOutput().trimmed().toInt();
}

// Writes a small JPEG page whose heading band has colour.
inline void MfWritePage(const QString& path, const QColor& colour, int width = 170, int height = 220)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(0, 0, width, height / 5, colour);
    for (int y = height / 4; y < height - 10; y += 12) {
        painter.fillRect(10, y, width - 30, 4, Qt::black);
    }
    painter.end();
    ASSERT_TRUE(page.save(path, "JPG", 85)) << path.toStdString();
}

// The pages named become one combination of folder, in that order, as the store keeps one: their
// rows and the folder's list file.
inline void MfCombine(const CString& folder, const std::vector<const char*>& names)
{
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
    std::vector<std::unique_ptr<QRVKDI_T_File>> members;
    {
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
        for (const char* name : names) {
            auto member = std::make_unique<QRVKDI_T_File>(space->mfGetId());
            member->mfSetFileName(name);
            member->mfDoCreateOrLoadFileInfoSQL();
            members.push_back(std::move(member));
        }
        trans.mfCommitTrans();
    }
    auto combination = std::make_unique<QRVKDI_T_FileVC>(space->mfGetId());
    // Each member goes in before the current one: the last first.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        combination->mfAddT_File(it->release());
    }
    combination->mfReleaseDirSpace();
}

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        MfInstallPlugin(m_tree, "QRVKOXIV.so");
        MfInstallPlugin(m_tree, "QRVKOXLV.so");
        MfInstallPlugin(m_tree, "QRVKOXFV.so");
        m_area.resize(900, 700);
        m_area.show();
    }
    void TearDown() override
    {
        for (QMdiSubWindow* window : m_area.subWindowList()) {
            if (auto* frame = qobject_cast<CChildFrame*>(window)) {
                frame->mfDestroyFrame();
            }
        }
        MfWaitFor([&] { return m_area.subWindowList().isEmpty(); });
        m_templates.clear();
    }

    // A new managed folder (a path with a trailing "/") holding pages "page-N.jpg", N from 1. Its
    // views make no thumbnails by themselves unless autoCreate is set.
    CString MakeFolder(int pages, bool autoCreate = false)
    {
        auto dir = std::make_unique<QTemporaryDir>();
        EXPECT_TRUE(dir->isValid());
        const CString folder = CString::FromQString(dir->path()) + "/";
        m_folders.push_back(std::move(dir));
        for (int i = 1; i <= pages; ++i) {
            MfWritePage(folder.ToQString() + QString("page-%1.jpg").arg(i),
                        QColor::fromHsv(i * 47 % 360, 200, 220));
        }
        SetFolderSetting(folder, QRVKEVKey::AutoCreate, autoCreate ? "TRUE" : "FALSE");
        return folder;
    }

    // A setting of a managed folder's (or location folder's) settings file; a null value takes the
    // key out of the file.
    static void SetFolderSetting(const CString& folder, const char* keyPath, const char* value)
    {
        QRVKEVIF settings;
        ASSERT_TRUE(settings.mfSet(keyPath, folder));
        if (value) {
            ASSERT_TRUE(settings.mfWrite(keyPath, value));
            return;
        }
        CString file;
        settings.mfIniFname(keyPath, file, folder);
        const QByteArray key = QByteArray(settings.m_strKey.GetString()) + "=";
        QFile ini(file.ToQString());
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray kept;
        while (!ini.atEnd()) {
            const QByteArray line = ini.readLine();
            if (!line.trimmed().startsWith(key)) {
                kept += line;
            }
        }
        ini.close();
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(kept);
    }

    // A folder window on folder with a view of class V, opened as the program opens them.
    template <class V = QRVKMAThumbnailView> V* Open(const CString& folder)
    {
        auto made = std::make_unique<QRVKMADocTemplate>(
            106, [] { return std::make_unique<QRVKMADocument>(); },
            [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
                return new QRVKDINotifyOf<V>(&document, parent);
            });
        CChildFrame* frame = made->OpenDocumentFile(folder, m_area);
        m_templates.push_back(std::move(made));
        EXPECT_NE(frame, nullptr);
        if (!frame) {
            return nullptr;
        }
        frame->resize(600, 480);
        QCoreApplication::processEvents();
        return dynamic_cast<V*>(frame->GetActiveView());
    }

    // Closes a view's window as the user does, waiting until it has gone.
    static void Close(QRVKMAThumbnailView* view)
    {
        QPointer<CChildFrame> frame = view->GetParentFrame();
        frame->close();
        // A thumbnail thread of idle priority on a loaded machine may take its time to stop.
        EXPECT_TRUE(MfWaitFor([&] { return frame.isNull(); }, 120000));
    }

    TempProgramTree m_tree;
    QMdiArea m_area;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    std::vector<std::unique_ptr<QRVKMADocTemplate>> m_templates;
};
