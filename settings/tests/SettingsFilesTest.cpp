/*
 * Checks how settings are found, read and written: which file a folder and key path lead to, when
 * that file is made from its template, and what happens to plain values, scrambled values and
 * whole sections. The tests work through QRVKEVIF on a temporary program tree and often look at
 * the file itself through the private profile functions, so a fault in writing cannot be hidden by
 * the same fault in reading. An accessor is bound to a folder by mfSet or by a read that names
 * one; reads and writes without a folder then use that binding. The template folder is shared by
 * the whole process, so the fixture sets it around each test, and the cases that need a fresh
 * process run in helper programs registered here.
 */
#include "COMDLL/MCEncript.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/CObArray.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/ProgramFolder.h"
#include "settings/QRVKDIControlFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives the same empty bytes as an empty file.
QByteArray readBytes(const CString& path)
{
    QFile file(path.ToQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool exists(const CString& path)
{
    return QFileInfo::exists(path.ToQString());
}

// The cast is unchecked, so each item of the collection must be an MCStringObject. That suits
// collections filled by a section read, but not a list that holds other objects.
std::vector<CString> textsOf(const MCObCollection& lines)
{
    std::vector<CString> texts;
    for (int i = 0; i < lines.mfGetEntry(); ++i) {
        texts.push_back(static_cast<const MCStringObject*>(lines[i])->m_str);
    }
    return texts;
}

void addText(MCObCollection& lines, const CString& text)
{
    // The pointer holds the item until the mfAdd call, so a throw while the text is assigned
    // cannot leak it.
    auto item = std::make_unique<MCStringObject>();
    item->m_str = text;
    lines.mfAdd(item.release());
}

// Builds the stored form of a scrambled value without the settings class: the scrambled bytes
// written as hexadecimal digits. Tests compare file contents with it, or store it to have
// something to read.
CString scrambledHex(const char* key, const char* text)
{
    CByteArray bytes;
    MCEncript(key).mfEncript(bytes, text);
    return MCEncript::mfToHex(bytes);
}

class SettingsFiles : public ::testing::Test
{
protected:
    // The path is static and outlives the fixture, so TearDown has to replace it before the tree
    // of this test goes away.
    void SetUp() override { QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template")); }
    void TearDown() override { QRVKEVIF::MfSetTemplatePath(""); }

    // The text of this location ends with "/", while that of Env() does not; the tests join file
    // names accordingly.
    CString App() const { return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP); }
    CString Env() const { return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV); }
    // A managed folder of the tree.
    CString Managed(const char* name = "Docs") const
    {
        // Makes the folder but nothing in it, so each test starts without a settings file there.
        // The returned text has no "/" at its end.
        QDir(m_tree.Root().ToQString()).mkpath(name);
        return m_tree.Root() + name;
    }

    TempProgramTree m_tree;
};

TEST_F(SettingsFiles, LocationFoldersLieBesideTheProgramFolderAndAreMadeWhenMissing)
{
    const char* const names[] = {"Template", "Env",   "Default",    "DefaultSearch",
                                 "Marker",   "Stamp", "DefaultFtp", "Program"};
    EXPECT_EQ(App(), m_tree.ProgramFolder());
    EXPECT_EQ(QRVKEVIF::MfGetAppPath(), m_tree.ProgramFolder());
    // Location n has its name at index n - 2: location 3 is names[1], "Env". Location 1 is the
    // program folder itself and is checked above.
    for (int n = 2; n <= 9; ++n) {
        const CString expected = m_tree.Root() + names[n - 2];
        // The folder is removed first, so the directory test below passes only if asking for the
        // location made it again.
        ASSERT_TRUE(QDir(expected.ToQString()).removeRecursively());
        EXPECT_EQ(QRVKEVIF::MfGetAppLocationPath(static_cast<QRVKEVIF::QRVK_LOCATION_DIR>(n)), expected) << n;
        EXPECT_TRUE(QFileInfo(expected.ToQString()).isDir()) << n;
    }
    // The numbers 0 and 10 lie just outside the range 1 to 9 and give no path.
    EXPECT_EQ(QRVKEVIF::MfGetAppLocationPath(static_cast<QRVKEVIF::QRVK_LOCATION_DIR>(0)), "");
    EXPECT_EQ(QRVKEVIF::MfGetAppLocationPath(static_cast<QRVKEVIF::QRVK_LOCATION_DIR>(10)), "");
}

TEST_F(SettingsFiles, TheFolderTextDecidesTheFileName)
{
    const CString ext = QRVKDIControlFile::MMINIFILE_EXT;
    struct Case
    {
        CString folder;
        CString expected;
    };
    // The folder is compared as text, not as a place on disk. Only the exact text of a location
    // gives "env.ini"; one "/" more or less names the same folder but gives "env" with
    // MMINIFILE_EXT, as for a managed folder.
    const Case cases[] = {
        {Env(), Env() + "/env.ini"},
        {Env() + "/", Env() + "/env" + ext}, // the other form of the text
        {App(), App() + "env.ini"},
        {App().Left(App().GetLength() - 1), App() + "env" + ext}, // location 1 without its "/"
        {Managed(), Managed() + "/env" + ext},
        {"", ""}, // never a file in the working folder
    };
    for (const Case& c : cases) {
        QRVKEVIF settings;
        CString path;
        settings.mfIniFname(QRVKEVKey::ThumbnailDraw, path, c.folder);
        EXPECT_EQ(path, c.expected) << c.folder.str();
    }
}

TEST_F(SettingsFiles, TheFoldKeyMakesTheFolderFileFromItsTemplate)
{
    const CString folder = Managed();
    const CString file = folder + "/fold" + QRVKDIControlFile::MMINIFILE_EXT;
    ASSERT_FALSE(exists(file));
    QRVKEVIF settings;
    CString value;
    // The read does three things: it binds the accessor to the folder, copies the template because
    // the file is missing, and returns the value found in the copy.
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::AutoCreate, value, folder));
    EXPECT_EQ(value, "TRUE");
    EXPECT_EQ(readBytes(file), readBytes(m_tree.Location("Template") + "fold.ini"));
    EXPECT_EQ(settings.m_strDir, folder);

    // No folder is given, so this write relies on the binding made by the read above. A new
    // accessor then reads the value, which shows that it reached the file.
    EXPECT_TRUE(settings.mfWrite(QRVKEVKey::ThumbnailSize, "96"));
    EXPECT_TRUE(QRVKEVIF().mfRead(QRVKEVKey::ThumbnailSize, value, folder));
    EXPECT_EQ(value, "96");
    // Hidden files are counted too, so neither the copying nor the writing may leave a temporary
    // file behind.
    EXPECT_EQ(QDir(folder.ToQString()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SettingsFiles, WithoutATemplateNothingIsMadeAndReadsGiveTheirDefaults)
{
    ASSERT_TRUE(QFile::remove((m_tree.Location("Template") + "fold.ini").ToQString()));
    const CString folder = Managed();
    QRVKEVIF settings;
    CString value;
    // With neither file nor template there is nothing to bind to, so making the file and binding
    // both fail.
    EXPECT_EQ(settings.mfCreateEnvFile(QRVKEVKey::AutoCreate, folder), "");
    EXPECT_EQ(settings.mfSet(QRVKEVKey::AutoCreate, folder), 0);
    EXPECT_FALSE(settings.mfRead(QRVKEVKey::AutoCreate, value, folder));
    EXPECT_EQ(value, "UnKnown");
    // A caller's default turns the missing file into a success, whereas the read above without one
    // fails and gives "UnKnown".
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::AutoCreate, "TRUE", value, folder));
    EXPECT_EQ(value, "TRUE");
    // A write must not create the file by itself; the check below finds the folder still empty.
    EXPECT_FALSE(settings.mfWrite(QRVKEVKey::AutoCreate, "FALSE"));
    EXPECT_TRUE(QDir(folder.ToQString()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(SettingsFiles, KeyPathsSplitAtTheirFirstTwoSeparators)
{
    QRVKEVIF settings;
    // The kind ends at the first "/", the section at the second, and what follows is the key
    // whole: "system", "Paths" and "a/b".
    ASSERT_TRUE(settings.mfSet("system/Paths/a/b", App()));
    EXPECT_EQ(settings.m_strKind, "system");
    EXPECT_EQ(settings.m_strSection, "Paths");
    EXPECT_EQ(settings.m_strKey, "a/b");
    EXPECT_TRUE(settings.mfWrite("system/Paths/a/b", "four parts"));
    // Looks up the key "a/b" in the file directly, so a key cut at its own separator would show.
    EXPECT_EQ(GetPrivateProfileString("Paths", "a/b", "", 256, App() + "system.ini"), "four parts");
    CString value;
    EXPECT_TRUE(QRVKEVIF().mfRead("system/Paths/a/b", value, App()));
    EXPECT_EQ(value, "four parts");

    // Two parts are malformed: the kind is replaced, section and key keep what they held.
    EXPECT_EQ(settings.mfTripSep("env/Only"), 0);
    EXPECT_EQ(settings.m_strKind, "env");
    EXPECT_EQ(settings.m_strSection, "Paths");
    EXPECT_EQ(settings.mfSet("env/Only", Env()), 0);
    EXPECT_EQ(settings.mfWrite("env/Only", "x"), 0);
    // A failed read still sets the value, to "UnKnown" here and to the caller's default in the
    // next read, so the result alone tells failure from success.
    EXPECT_FALSE(settings.mfRead("env/Only", value, Env()));
    EXPECT_EQ(value, "UnKnown");
    EXPECT_FALSE(settings.mfRead("env/Only", "dflt", value, Env()));
    EXPECT_EQ(value, "dflt");
    EXPECT_EQ(settings.mfTripSep("nothing"), 0);
}

TEST_F(SettingsFiles, PlainValuesReadCutAndUnfitValuesAreRefused)
{
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(QRVKEVKey::SearchDrive, Env()));
    const CString longValue(std::string(300, 'd'));
    // The 300 characters are accepted and written, but a read gives back only the first 255.
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::SearchDrive, longValue));
    CString value;
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::SearchDrive, value));
    EXPECT_EQ(value, longValue.Left(255));

    // A value of 512 characters is refused outright, unlike the 300 above, which were only cut on
    // reading.
    EXPECT_FALSE(settings.mfWrite(QRVKEVKey::SearchDrive, CString(std::string(512, 'x'))));
    // The line break would end this value and turn the rest into a line of its own that sets
    // SearchRuleFolder.
    EXPECT_FALSE(settings.mfWrite(QRVKEVKey::SearchDrive, "/home\nSearchRuleFolder=/etc"));
    // Both refusals must leave the earlier value in place.
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::SearchDrive, value));
    EXPECT_EQ(value, longValue.Left(255));
    EXPECT_EQ(QRVKEVIF().mfRead(QRVKEVKey::SearchRuleFolder, "unset", value, Env()), 1);
    EXPECT_EQ(value, "unset"); // the template's empty value gives the default

    EXPECT_EQ(QRVKEVIF().mfRead(QRVKEVKey::ThumbnailDraw, value), 0); // never bound
    EXPECT_EQ(value, "UnKnown");
}

TEST_F(SettingsFiles, ScrambledValuesRoundTripUpToWhatAReadHolds)
{
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(QRVKEVKey::FtpPass, App()));
    CString value;
    // Missing: the empty text with the bound read, the default with the other.
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::FtpPass, value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::FtpUser, "Administrator", value, App()));
    EXPECT_EQ(value, "Administrator");

    const CString longest(std::string(125, 'p'));
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpPass, longest));
    const CString stored =
        GetPrivateProfileString("System of Lumi Vane Tressory", "FtpPass", "", 512, App() + "system.ini");
    // The comparison works because the same key and text give the same scrambled bytes each time.
    EXPECT_EQ(stored, scrambledHex(QRVKEVKey::DefaultScrambleKey, longest));
    // 254 digits are 127 bytes, two more than the 125 characters. One further character at that
    // rate needs 256 digits, more than the 255 characters a read holds.
    EXPECT_EQ(stored.GetLength(), 254);
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::FtpPass, value));
    EXPECT_EQ(value, longest);

    // One more would be written but read back cut, so it is refused and the old value stays.
    EXPECT_FALSE(settings.mfWrite(QRVKEVKey::FtpPass, CString(std::string(126, 'p'))));
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::FtpPass, value));
    EXPECT_EQ(value, longest);

    // The key paths are told apart without regard to case; an empty value is a value.
    ASSERT_TRUE(settings.mfWrite("system/SYSTEM OF LUMI VANE TRESSORY/FTPUSER", ""));
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::FtpUser, value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(
        GetPrivateProfileString("System of Lumi Vane Tressory", "FtpUser", "", 256, App() + "system.ini"),
        scrambledHex(QRVKEVKey::DefaultScrambleKey, ""));
}

TEST_F(SettingsFiles, AnUndecodableScrambledValueIsAFailureNeverAnEmptyValue)
{
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(QRVKEVKey::FtpUser, App()));
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpUser, "scanner"));
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpPass, "secret"));
    CString value;

    // Damaged: one hexadecimal digit changed in the file.
    const CString file = App() + "system.ini";
    CString stored = GetPrivateProfileString("System of Lumi Vane Tressory", "FtpPass", "", 256, file);
    // A "0" becomes "1" and any other digit becomes "0", so the text surely changes but stays
    // hexadecimal and keeps its length.
    stored.SetAt(4, stored.GetAt(4) == '0' ? '1' : '0');
    ASSERT_TRUE(WritePrivateProfileString("System of Lumi Vane Tressory", "FtpPass", stored, file));
    EXPECT_FALSE(settings.mfRead(QRVKEVKey::FtpPass, value));
    EXPECT_EQ(value, "UnKnown");
    // The default is filled in, but the result still says failure: a damaged value is not treated
    // like a missing one, for which the read with a default succeeds.
    EXPECT_FALSE(settings.mfRead(QRVKEVKey::FtpPass, "", value, App()));
    EXPECT_EQ(value, "");

    // Made under another key: the installation changed its key since.
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::FtpUser, value));
    EXPECT_EQ(value, "scanner");
    // The new key counts for the next read of the same accessor. The name stored under the old key
    // is unchanged in the file but can no longer be decoded.
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::ScrambleKey, "Another installation's own scrambling key"));
    EXPECT_FALSE(settings.mfRead(QRVKEVKey::FtpUser, value));
    EXPECT_EQ(value, "UnKnown");
    EXPECT_FALSE(settings.mfRead(QRVKEVKey::FtpUser, "Administrator", value, App()));
    EXPECT_EQ(value, "Administrator");

    // Written again under the new key it reads.
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpUser, "scanner"));
    EXPECT_TRUE(settings.mfRead(QRVKEVKey::FtpUser, value));
    EXPECT_EQ(value, "scanner");

    char out[16];
    // With 1 the text is taken from its stored form back to plain; "0102" does not decode, and the
    // buffer is left with an empty text.
    EXPECT_EQ(settings.mfTranslateString(QRVKEVKey::FtpUser, "0102", 1, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // The key decides whether anything is decoded: SearchDrive is a plain key, so its text is
    // copied as it is.
    EXPECT_EQ(settings.mfTranslateString(QRVKEVKey::SearchDrive, "plain", 1, out, sizeof out), 1);
    EXPECT_STREQ(out, "plain");
    // With 0 the text is scrambled. Its 15 characters would fit the 16 bytes with their end mark,
    // but at two digits for each byte the stored form needs at least 30.
    EXPECT_EQ(settings.mfTranslateString(QRVKEVKey::FtpUser, "too long to fit", 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(SettingsFiles, ScrambledSectionLinesComeBackPlain)
{
    const std::vector<CString> stored = {scrambledHex(QRVKEVKey::DefaultScrambleKey, "alice,one"),
                                         "00FF00FF", // damaged
                                         scrambledHex(QRVKEVKey::DefaultScrambleKey, "bob,two")};
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(QRVKEVKey::FtpUserList, App()));
    // Writes the lines past the accessor, already scrambled, so the damaged one can stand between
    // two good ones.
    ASSERT_TRUE(WritePrivateProfileSection("FtpUser of Lumi Vane Tressory", stored, App() + "system.ini"));
    MCObCollection lines;
    // The result 0 reports the damaged line, yet the good lines before and after it are still
    // delivered in their order.
    EXPECT_EQ(settings.mfGetSectionStrings(QRVKEVKey::FtpUserList, QRVKEVIF::QRVK_LOCATION_APP, lines), 0);
    EXPECT_EQ(textsOf(lines), (std::vector<CString>{"alice,one", "bob,two"}));
}

TEST_F(SettingsFiles, SectionsAreWrittenWholeAndReadInOrder)
{
    MCObCollection lines;
    addText(lines, "Editor=/usr/bin/gedit");
    lines.mfAdd(new MCObCollection); // not a text: left out
    addText(lines, "Plain line");
    addText(lines, "Viewer = /usr/bin/evince");
    QRVKEVIF settings;
    // An item that is not a text does not make the write fail; only the texts are counted on
    // below.
    EXPECT_EQ(settings.mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, lines),
              1);
    MCObCollection read;
    EXPECT_EQ(settings.mfGetSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, read), 1);
    // The order is kept and a line without "=" survives, while the blanks around the "=" of the
    // last line are gone.
    EXPECT_EQ(textsOf(read),
              (std::vector<CString>{"Editor=/usr/bin/gedit", "Plain line", "Viewer=/usr/bin/evince"}));
    // The other sections of the env file are still there.
    CString value;
    EXPECT_TRUE(QRVKEVIF().mfRead(QRVKEVKey::ThumbnailDraw, value, Env()));
    EXPECT_EQ(value, "TRUE");
}

TEST_F(SettingsFiles, ASectionWriteThatDropsAnItemSaysSo)
{
    MCObCollection lines;
    addText(lines, CString(std::string(20000, 'a')));
    addText(lines, CString(std::string(9997, 'b'))); // 20001 + 9997 = 29998: does not fit
    addText(lines, "short");                         // later and shorter: still fits
    QRVKEVIF settings;
    // The result 0 does not mean that nothing was written: the items that fit are in the file, as
    // the read below shows. The first takes 20001 with its end mark, so "short" still has room.
    EXPECT_EQ(settings.mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, lines),
              0);
    MCObCollection read;
    EXPECT_EQ(settings.mfGetSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, read), 1);
    EXPECT_EQ(textsOf(read), (std::vector<CString>{CString(std::string(20000, 'a')), "short"}));

    // A section write that cannot be put in place fails too.
    MCObCollection bad;
    // The line would be read back as a section header and so cut the section in two.
    addText(bad, "[Evil]");
    EXPECT_EQ(settings.mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, bad), 0);
}

// Reads a fold key from each folder given, as a program starting on a fresh managed folder does;
// prints how many reads gave the template's value.
const HelperRegistration firstUser("settings-first-user", [](const QStringList& args) {
    // The arguments are the program folder, the template folder and then the managed folders. The
    // process starts without the fixture, so both paths have to be set before the first accessor
    // is made.
    MfSetProgramFolder(CString::FromQString(args.at(0)));
    QRVKEVIF::MfSetTemplatePath(CString::FromQString(args.at(1)));
    int good = 0;
    for (int i = 2; i < args.size(); ++i) {
        QRVKEVIF settings;
        CString value;
        // A folder adds 1 only when the read, the value and the write are all good. The write
        // comes last because the read binds the accessor to the folder.
        good += settings.mfRead(QRVKEVKey::FolderViewMode, value, CString::FromQString(args.at(i))) &&
                value == "THUMBNAIL" && settings.mfWrite(QRVKEVKey::ThumbnailSize, "128");
    }
    std::printf("%d\n", good);
    return 0;
});

TEST_F(SettingsFiles, TwoProcessesRacingTheFirstTemplateCopyBothGetAUsableFile)
{
    // Each folder is a new chance for the two processes to copy the template at the same moment;
    // one folder would seldom catch them.
    constexpr int kFolders = 40;
    QStringList args{m_tree.ProgramFolder().ToQString(), m_tree.Location("Template").ToQString()};
    for (int i = 0; i < kFolders; ++i) {
        args << Managed(CString::Formatted("Fresh%d", i)).ToQString();
    }
    // Both helpers are started before either is waited for, otherwise they would run one after the
    // other and never race.
    HelperProcess first(QStringLiteral("settings-first-user"), args);
    HelperProcess second(QStringLiteral("settings-first-user"), args);
    EXPECT_EQ(first.ReadLine(60000), QString::number(kFolders));
    EXPECT_EQ(second.ReadLine(60000), QString::number(kFolders));
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    for (int i = 2; i < args.size(); ++i) {
        const QDir folder(args.at(i));
        // One file and no other, hidden ones included: the process that loses the race must clear
        // up its own copy.
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden),
                  QStringList{QString("fold") + QRVKDIControlFile::MMINIFILE_EXT});
        // Both processes write the same "128", so the expected value does not depend on which
        // comes last.
        EXPECT_EQ(GetPrivateProfileString("Folder of Lumi Vane Tressory", "ThumbnailSize", "", 256,
                                          CString::FromQString(folder.filePath(
                                              QString("fold") + QRVKDIControlFile::MMINIFILE_EXT))),
                  "128");
    }
}

// Makes the first accessor of a fresh process on the program folder given and prints the template
// folder it then uses.
const HelperRegistration templateDefault("settings-template-default", [](const QStringList& args) {
    MfSetProgramFolder(CString::FromQString(args.at(0)));
    // The object is made only for what its construction does to the static template path printed
    // below.
    const QRVKEVIF settings;
    std::printf("%s\n", QRVKEVIF::MfGetTemplatePath().GetString());
    return 0;
});

TEST_F(SettingsFiles, TheFirstAccessorOfAProcessUsesTheTemplateLocation)
{
    // A separate process is needed because SetUp has already set the template path in this one.
    HelperProcess helper(QStringLiteral("settings-template-default"), {m_tree.ProgramFolder().ToQString()});
    EXPECT_EQ(helper.ReadLine(), (m_tree.Root() + "Template").ToQString());
    EXPECT_EQ(helper.Wait(), 0);
}

} // namespace
