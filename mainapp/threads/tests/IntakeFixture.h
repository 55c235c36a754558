// What the intake tests share: a temporary program tree whose intake folder (DefaultFtp) is emptied
// into its default managed folder (Default) by the rules the test gives, and files written there.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>

class IntakeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
        m_intake = m_tree.Location("DefaultFtp").ToQString();
        m_managed = m_tree.Location("Default").ToQString();
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DataFolderName, CString::FromQString(m_intake)));
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(m_managed)));
        SetInterval("1");
        SetRules({"*"});
    }
    void TearDown() override
    {
        // Boxes still queued by a worker belong to this test.
        QCoreApplication::processEvents();
        TestPrompter().Clear();
    }

    static void SetInterval(const char* seconds)
    {
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DataFolderSerchTime, seconds));
    }
    static void SetRules(std::initializer_list<const char*> rules)
    {
        MCObCollection lines;
        for (const char* rule : rules) {
            auto* line = new MCStringObject;
            line->m_str = rule;
            lines.mfAdd(line);
        }
        ASSERT_TRUE(
            QRVKEVIF().mfWriteSectionStrings(QRVKEVKey::AutoIntakeRule, QRVKEVIF::QRVK_LOCATION_APP, lines));
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The names in folder, hidden ones too, sorted.
    static QStringList Names(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    // The texts of the boxes shown so far, after the queued ones have been delivered.
    static QStringList Boxes()
    {
        QCoreApplication::processEvents();
        return TestPrompter().ShownTexts();
    }

    TempProgramTree m_tree;
    QString m_intake;
    QString m_managed;
};
