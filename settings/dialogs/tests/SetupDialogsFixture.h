// What the tests of the setup dialogs share: a temporary program tree, the controls found by their
// ids, the settings files read back by a reader that is not ours (Python, first key wins), and
// the identity of a file, to tell "not written" from "written with the same text".
#pragma once

#include "platform/mfc/CString.h"
#include "settings/QRVKEVIF.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempProgramTree.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{\"" << texts.join("\", \"").toStdString() << "\"}";
}

template <class T = QWidget> T* MfControl(QWidget* page, int id)
{
    T* control = page->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

// A settings file's key as Python reads it: sections and keys ignoring case, the first match wins,
// the value trimmed with one pair of quotes dropped; null when missing.
inline QJsonValue MfPythonIniValue(const CString& file, const char* section, const char* key)
{
    static const char* const script = R"(
import json, sys
path, section, key = sys.argv[1:4]
found = None
current = None
try:
    lines = open(path, encoding='utf-8').read().splitlines()
except FileNotFoundError:
    lines = []
for line in lines:
    text = line.strip()
    if text.startswith('[') and ']' in text:
        current = text[1:text.index(']')].strip().lower()
        continue
    if current == section.lower() and '=' in text:
        name, value = text.split('=', 1)
        if name.strip().lower() == key.lower():
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            found = value
            break
print(json.dumps({'value': found}))
)";
    QProcess python;
    python.start(MfPython(), {"-c", script, file.ToQString(), section, key});
    EXPECT_TRUE(python.waitForFinished(30000));
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("value");
}

// The non-empty lines of a section as Python reads them.
inline QStringList MfPythonIniSection(const CString& file, const char* section)
{
    static const char* const script = R"(
import json, sys
path, section = sys.argv[1:3]
lines, current, seen = [], None, False
for line in open(path, encoding='utf-8').read().splitlines():
    text = line.strip()
    if text.startswith('[') and ']' in text:
        name = text[1:text.index(']')].strip().lower()
        if current == section.lower():
            seen = True
        current = name
        continue
    if current == section.lower() and not seen and text:
        lines.append(text)
print(json.dumps(lines))
)";
    QProcess python;
    python.start(MfPython(), {"-c", script, file.ToQString(), section});
    EXPECT_TRUE(python.waitForFinished(30000));
    QStringList lines;
    for (const QJsonValue& line : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        lines << line.toString();
    }
    return lines;
}

// A file's inode, change time and bytes: equal only when nobody wrote it in between.
struct FileIdentity
{
    ino_t inode = 0;
    long changeNs = 0;
    time_t change = 0;
    QByteArray bytes;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity MfFileIdentity(const CString& path);

class SetupDialogsTest : public ::testing::Test
{
protected:
    SetupDialogsTest();
    ~SetupDialogsTest() override;

    // The folders as the settings store names them (its file names depend on the exact text).
    static CString EnvFolder() { return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV); }
    static CString AppFolder() { return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP); }
    CString EnvFile() const { return EnvFolder() + "/env.ini"; }
    CString SystemFile() const { return AppFolder() + "system.ini"; }
    // Writes the key through the settings store (scrambled where it scrambles).
    void SetSetting(const char* keyPath, const char* value, const CString& folder);
    void SetEnv(const char* keyPath, const char* value) { SetSetting(keyPath, value, EnvFolder()); }
    void SetSystem(const char* keyPath, const char* value) { SetSetting(keyPath, value, AppFolder()); }
    // Takes the key's line out of the file, so that it reads as missing.
    static void RemoveKey(const CString& file, const char* key);
    CString ReadSetting(const char* keyPath, const CString& folder);

    // The texts of the message boxes shown (the choosers' empty texts left out).
    static QStringList Messages()
    {
        QStringList texts = TestPrompter().ShownTexts();
        texts.removeAll(QString());
        return texts;
    }
    // How often a chooser was shown.
    static int Choosers() { return static_cast<int>(TestPrompter().ShownTexts().count(QString())); }

    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text);
    }

    TempProgramTree m_tree;
};
