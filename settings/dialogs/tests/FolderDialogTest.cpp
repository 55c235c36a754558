// The folder thumbnail dialog: the sizes it allows come from the system settings file, a size out
// of them is refused and written nowhere, and only what changed is written.
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVFolDLG.h"
#include "settings/dialogs/tests/SetupDialogsFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>

namespace {

class FolderDialog : public SetupDialogsTest
{
protected:
    FolderDialog()
    {
        m_folder = m_tree.Root() + "managed";
        QDir().mkpath(m_folder.ToQString());
        // The folder file as the store makes it from its template.
        QRVKEVIF settings;
        EXPECT_TRUE(settings.mfSet(QRVKEVKey::AutoCreate, m_folder));
        CString file;
        settings.mfIniFname(QRVKEVKey::AutoCreate, file, m_folder);
        m_file = file;
    }

    // Opens the dialog on the folder, types the size and presses OK; whether it closed.
    bool runWithSize(const QString& size, int check = -1)
    {
        QRVKEVFolDLG dialog;
        dialog.mfSetDir(m_folder);
        dialog.show();
        if (check >= 0) {
            MfControl<QCheckBox>(&dialog, QRVKEVFolDLG::IDC_AUTOCREATE)->setChecked(check == 1);
        }
        if (!size.isEmpty()) {
            Type(MfControl<QLineEdit>(&dialog, QRVKEVFolDLG::IDC_SIZE), size);
        }
        return dialog.mfPressOK();
    }

    CString m_folder;
    CString m_file;
};

} // namespace

TEST_F(FolderDialog, SizesAllowedComeFromTheSystemFileAndOthersAreRefused)
{
    struct Case
    {
        const char* min; // "" keeps the template's
        const char* max; // nullptr: the key is taken out of the file
        const char* size;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"", "", "241", false, "Please enter an integer between 64 and 240."},
        {"", "", "240", true, nullptr},
        {"", "", "63", false, "Please enter an integer between 64 and 240."},
        {"32", nullptr, "32", true, nullptr},
        {"32", nullptr, "241", false, "Please enter an integer between 32 and 240."},
        {"32", "no number", "240", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.min) + "/" + (c.max ? c.max : "missing") + " size " + c.size);
        if (*c.min) {
            SetSystem(QRVKEVKey::ThumbnailKeepSizeMin, c.min);
        }
        if (!c.max) {
            RemoveKey(SystemFile(), "ThumbnailKeepSizeMax");
        } else if (*c.max) {
            SetSystem(QRVKEVKey::ThumbnailKeepSizeMax, c.max);
        }
        const FileIdentity before = MfFileIdentity(m_file);
        TestPrompter().Clear();
        EXPECT_EQ(runWithSize(c.size), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(Messages().isEmpty());
            EXPECT_EQ(MfPythonIniValue(m_file, "Folder of Lumi Vane Tressory", "ThumbnailSize").toString(),
                      QString(c.size));
        } else {
            EXPECT_EQ(Messages(), QStringList{c.message});
            EXPECT_EQ(MfFileIdentity(m_file), before) << "a refused size wrote the folder file";
        }
        // Back to the template's bounds for the next case.
        SetSystem(QRVKEVKey::ThumbnailKeepSizeMin, "64");
        SetSystem(QRVKEVKey::ThumbnailKeepSizeMax, "240");
        SetSetting(QRVKEVKey::ThumbnailSize, "64", m_folder);
    }
}

TEST_F(FolderDialog, OnlyWhatChangedIsWritten)
{
    const FileIdentity untouched = MfFileIdentity(m_file);
    EXPECT_TRUE(runWithSize(""));
    EXPECT_EQ(MfFileIdentity(m_file), untouched) << "OK without a change wrote the folder file";

    EXPECT_TRUE(runWithSize("", 0));
    EXPECT_EQ(MfPythonIniValue(m_file, "Folder of Lumi Vane Tressory", "AutoCreate").toString(), "FALSE");
    EXPECT_EQ(MfPythonIniValue(m_file, "Folder of Lumi Vane Tressory", "ThumbnailSize").toString(), "64");

    EXPECT_TRUE(runWithSize("128", 1));
    EXPECT_EQ(MfPythonIniValue(m_file, "Folder of Lumi Vane Tressory", "AutoCreate").toString(), "TRUE");
    EXPECT_EQ(MfPythonIniValue(m_file, "Folder of Lumi Vane Tressory", "ThumbnailSize").toString(), "128");
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(FolderDialog, AFolderFileWithoutTheKeysIsReportedAndNeedsAValidSize)
{
    RemoveKey(m_file, "ThumbnailSize");
    QRVKEVFolDLG dialog;
    dialog.mfSetDir(m_folder);
    dialog.show();
    EXPECT_EQ(Messages(), QStringList{QString("There is no INI file(%1).").arg(m_file.ToQString())});
    auto* size = MfControl<QLineEdit>(&dialog, QRVKEVFolDLG::IDC_SIZE);
    EXPECT_EQ(size->text(), "0");
    EXPECT_FALSE(dialog.mfPressOK());
    Type(size, "100");
    EXPECT_TRUE(dialog.mfPressOK());
    EXPECT_EQ(MfPythonIniValue(m_file, "Folder of Lumi Vane Tressory", "ThumbnailSize").toString(), "100");
}

TEST_F(FolderDialog, TheDialogIsWideEnoughForItsWholeTitle)
{
    QRVKEVFolDLG dialog;
    dialog.mfSetDir(m_folder);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), "Thumbnail Resolution");
    // The title in a bold face beside a title bar's icon and three buttons (about 150 pixels).
    QFont bold = dialog.font();
    bold.setBold(true);
    EXPECT_GE(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 150);
    dialog.reject();
}
