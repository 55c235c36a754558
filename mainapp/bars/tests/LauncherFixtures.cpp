/*
 * Builds the closed-off surroundings in which the launcher bar's tests run and the inputs they
 * feed it. SetUp points the XDG variables at folders under m_desktop, empties the printer list and
 * installs a recording launcher, so programs the bar starts through the launcher end up in
 * m_launcher->starts. The helpers then add a mail client, scripts, launch lines or drop data, and
 * a test calls them before the bar's step that reads them. Launcher, printer source and
 * environment are shared by the whole process, so TearDown has to put them back.
 */
#include "mainapp/bars/tests/LauncherFixtures.h"

#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "mainapp/bars/QRVKMALaunchTargets.h"
#include "mainapp/services/QRVKMAShell.h"
#include "platform/com/Variant.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ComPlugins.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

void LauncherTest::SetUp()
{
    ScanTextTest::SetUp();
    MfInstallPlugin(m_tree, "QRVKOXIV.so");
    // SetUp runs for each test, but the static initialiser runs once per process, so the drag
    // classes are registered a single time.
    static const bool registered = [] {
        MfRegisterRecordDragClasses();
        return true;
    }();
    (void)registered;
    // The desktop of the test alone: no mail client or printer of the machine shows.
    QDir(m_desktop.path()).mkpath("config");
    QDir(m_desktop.path()).mkpath("data/applications");
    QDir(m_desktop.path()).mkpath("none");
    // The system's file types stay known (printing asks them); its applications do not.
    QDir(m_desktop.path()).mkpath("system");
    QFile::link("/usr/share/mime", m_desktop.path() + "/system/mime");
    // Each override lasts as long as its object in m_env, which is why they are kept in a member
    // and not in locals of SetUp.
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_desktop.path() + "/config"));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", m_desktop.path() + "/none"));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_desktop.path() + "/data"));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", m_desktop.path() + "/system"));
    MfSetPrinterNamesSource([] { return QStringList(); });
    m_launcher = std::make_shared<RecordingLauncher>();
    QRVKMALauncher::Install(m_launcher);
}

void LauncherTest::TearDown()
{
    QRVKMALauncher::Install(nullptr);
    MfSetPrinterNamesSource(nullptr);
    MfSetProgramPrinter("");
    // Destroying the overrides ends the private desktop before the base class cleans up.
    m_env.clear();
    ScanTextTest::TearDown();
}

void LauncherTest::RegisterMailClient(const QString& name)
{
    QFile list(m_desktop.path() + "/config/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The order matters: the mailto line under the added associations and missing.desktop both
    // come before the right entry, so a lookup that takes the first match goes wrong.
    list.write("[Added Associations]\nx-scheme-handler/mailto=other.desktop;\n\n[Default Applications]\n"
               "text/html=browser.desktop\nx-scheme-handler/mailto=missing.desktop;testmail.desktop;\n");
    list.close();
    QFile entry(m_desktop.path() + "/data/applications/testmail.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // "Name[de]" and the Name of the action group are decoys: only the plain Name inside [Desktop
    // Entry] is the client's name.
    entry.write(("[Desktop Entry]\nType=Application\nName[de]=Post\nName=" + name + "\nExec=" +
                 Program("mailer") + " %u\nIcon=mail-client\n\n[Desktop Action Compose]\nName=Compose\n")
                    .toUtf8());
}

QString LauncherTest::Program(const QString& name)
{
    const QString path = m_programs.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    // Closing flushes the script to disk before it is made executable.
    file.close();
    ::chmod(path.toUtf8().constData(), 0755);
    return path;
}

void LauncherTest::SetLaunchList(const QStringList& lines)
{
    MCObCollection section;
    for (const QString& line : lines) {
        auto* item = new MCStringObject;
        item->m_str = CString::FromQString(line);
        section.mfAdd(item);
    }
    ASSERT_TRUE(
        QRVKEVIF().mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, section));
}

std::unique_ptr<QMimeData> LauncherTest::DocumentDrop(const QStringList& names)
{
    QRVKDDDataSource source(1);
    for (const QString& name : names) {
        // A name without a record is skipped silently, so a misspelt name gives a smaller drop and
        // no error here.
        if (QRVKDI_T_File* record = Record(name)) {
            // release() gives up the clone, so nothing in this function deletes it.
            source.mfAdd(record->mfClone().release());
        }
    }
    // The data is cached before the mime object is made from the source, which itself ends with
    // this function; the caller owns only the mime object.
    source.mfCacheData(1);
    return std::unique_ptr<QMimeData>(source.mfCreateMimeData());
}

std::vector<std::pair<int, int>> LauncherTest::Shown(QRVKMALaunchContainerDlg& bar,
                                                     const std::vector<std::pair<int, int>>& asked)
{
    std::vector<std::pair<int, int>> shown;
    for (const auto& [id1, id2] : asked) {
        int32_t count = 0, image = 0;
        // The return value alone tells whether the item exists; count and image are needed just
        // for the call.
        if (bar.mfGetControl()->GetItemPropertys(id1, id2, count, image)) {
            shown.push_back({id1, id2});
        }
    }
    return shown;
}

QString LauncherTest::NameOf(QRVKMALaunchContainerDlg& bar, int id1, int id2)
{
    Variant name;
    bar.GetItemName(id1, id2, 1, name);
    return name.bstrVal().ToQString();
}
