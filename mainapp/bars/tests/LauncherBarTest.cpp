// The launcher bar: its entries from the desktop, the printers and the launch list, and what a drop
// of documents on each entry starts (recorded, never run).
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "mainapp/bars/QRVKMALaunchTargets.h"
#include "mainapp/bars/tests/LauncherFixtures.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMAShell.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TextPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Items = std::vector<std::pair<int, int>>;

// Gives "<missing>" for a file that cannot be opened, so a failed comparison tells an absent file
// from an empty one.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

} // namespace

TEST_F(LauncherTest, EntriesShowForWhatTheDesktopHasAndLinesKeepTheirNumbers)
{
    const QString editor = Program("gedit");
    const QString viewer = Program("viewer");
    // An entry's number is its line's position counted from 1, whether or not the lines before it
    // show. The line without "=" uses up 2 and the absent program 3, so Viewer is (4, 4) and not
    // (4, 2). The fifth line splits at its first "=", which leaves a path ending in "viewer=x"; no
    // such file exists, so (4, 5) stays away.
    SetLaunchList({"Text editor=" + editor, "no program on this line", "Gone=/no/such/program",
                   "Viewer=" + viewer, "Odd=" + viewer + "=x"});
    // Shown answers in the order of this list, so each expected list below is this one with the
    // absent entries struck out.
    const Items asked = {{1, 0}, {2, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
    {
        QRVKMALaunchContainerDlg bar;
        bar.OnInitDialog();
        // No printer and no mail client: only the programs that are there.
        EXPECT_EQ(Shown(bar, asked), (Items{{4, 1}, {4, 4}}));
        EXPECT_EQ(NameOf(bar, 4, 1), "Text editor");
        EXPECT_EQ(NameOf(bar, 4, 4), "Viewer");
        EXPECT_EQ(bar.mfGetProgramPath(4), CString::FromQString(viewer));
        EXPECT_EQ(NameOf(bar, 3, 0), "");
    }
    // Printers and mail client have to be in place before the second bar's OnInitDialog, which
    // makes the entries. Two printers are known, but just the one set as the program's printer is
    // expected, as (1, 0).
    MfSetPrinterNamesSource([] { return QStringList{"Office-Laser", "Label-Printer"}; });
    MfSetProgramPrinter("Office-Laser");
    RegisterMailClient("Test Mail");
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();
    EXPECT_EQ(Shown(bar, asked), (Items{{1, 0}, {2, 0}, {4, 1}, {4, 4}}));
    EXPECT_EQ(NameOf(bar, 1, 0), "Office-Laser");
    EXPECT_EQ(NameOf(bar, 2, 0), "Test Mail");

    // A new list replaces the old entries.
    SetLaunchList({"Viewer=" + viewer});
    bar.mfLoadLaunchList();
    EXPECT_EQ(Shown(bar, asked), (Items{{1, 0}, {2, 0}, {4, 1}}));
    EXPECT_EQ(NameOf(bar, 4, 1), "Viewer");
}

TEST_F(LauncherTest, TheMailClientComesFromTheFirstInstalledEntryForMailto)
{
    // The test's config folder holds no mimeapps.list until RegisterMailClient writes one, so
    // there is nothing to find yet.
    EXPECT_EQ(MfGetDefaultMailClient(), "");
    CString file;
    QIcon icon;
    EXPECT_FALSE(MfGetMailClientIcon(file, icon));
    RegisterMailClient("Test Mail");
    // The registered list offers two wrong answers first: other.desktop under the added
    // associations, and missing.desktop ahead of testmail.desktop among the defaults. Neither has
    // a file in the test's desktop folders, so testmail.desktop is the first that counts.
    const QRVKMAMailClient client = MfFindMailClient();
    EXPECT_EQ(client.name, "Test Mail");
    EXPECT_EQ(client.iconName, "mail-client");
    EXPECT_TRUE(MfGetMailClientIcon(file, icon));
    // The file handed back is the desktop entry, not an image file.
    EXPECT_EQ(file.ToQString(), m_desktop.path() + "/data/applications/testmail.desktop");
}

TEST_F(LauncherTest, TheBarNeverKeepsTwoEntriesChosen)
{
    const QString viewer = Program("viewer");
    SetLaunchList({"Viewer=" + viewer, "Other=" + viewer});
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();
    IQRVKOXIV* control = bar.mfGetControl();
    // SelectItem's last argument chooses (1) or unchooses (0) an entry. The test calls
    // ChangeSelected itself after each change.
    control->SelectItem(4, 1, 1);
    bar.ChangeSelected();
    EXPECT_EQ(control->GetSelectedCount(), 1);
    control->SelectItem(4, 2, 1);
    bar.ChangeSelected();
    // Choosing the second entry leaves two chosen until ChangeSelected runs. It then clears both
    // instead of keeping the newer one, hence 0 and not 1.
    EXPECT_EQ(control->GetSelectedCount(), 0);
}

TEST_F(LauncherTest, OnlyDocumentsOfAFolderViewMayBeDropped)
{
    WriteTextDocument("a.png", {"A"});
    QRVKMALaunchContainerDlg bar;
    QMimeData shellFiles;
    // The same image is offered twice in this test, here as a plain file URL and below as a folder
    // view's document. Only the form of the data differs, so that alone decides the answer.
    shellFiles.setUrls({QUrl::fromLocalFile(Folder() + "a.png")});
    const std::unique_ptr<QMimeData> documents = DocumentDrop({"a.png"});
    const struct
    {
        const char* name;
        const QMimeData* data;
        bool accepted;
    } cases[] = {{"nothing", nullptr, false},
                 {"files of the file manager", &shellFiles, false},
                 {"documents", documents.get(), true}};
    for (const auto& c : cases) {
        // Starts at 2 so that the two outcomes can be told apart: accepting sets it to 1, refusing
        // leaves it as the caller gave it.
        int32_t effect = 2;
        VARIANT_BOOL ok = 0;
        bar.IsPasteData(c.data, 0, effect, 0, 0, ok);
        EXPECT_EQ(ok != 0, c.accepted) << c.name;
        EXPECT_EQ(effect, c.accepted ? 1 : 2) << c.name;
    }
}

TEST_F(LauncherTest, ImagesDroppedOnAnEditorBecomeTextFilesThatTheEditorOpens)
{
    WriteTextDocument("x.png", {"Xray 1"});
    WriteTextDocument("y.tif", {"Yankee 2"});
    WriteTextDocument("z.png", {"Zulu"});
    // The stored text differs from the word drawn in the image, so the resulting file shows which
    // of the two was used.
    StoreText("z.png", "Stored text of zulu\n");
    // The first name for y's text is taken: the next is used, and the file there stays as it was.
    WriteFile("y.txt", "someone else's notes\n");
    const QString editor = Program("gedit");
    SetLaunchList({"Editor=" + editor});
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();
    // The drop data is a temporary that lives until the end of this statement, which covers the
    // whole call and nothing after it.
    bar.mfDropOn(DocumentDrop({"x.png", "y.tif", "z.png"}).get(), 4, 1);

    // One start for each document, not one start with three arguments. The assertion also guards
    // the indexing below.
    ASSERT_EQ(m_launcher->starts.size(), 3u);
    // For y the number goes before the extension: y.txt is taken, so y.1.txt is made.
    const QStringList texts = {Folder() + "x.txt", Folder() + "y.1.txt", Folder() + "z.txt"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_launcher->starts[i].program, editor) << i;
        EXPECT_EQ(m_launcher->starts[i].args, QStringList{texts[i]}) << i;
    }
    // Texts read from an image are compared word by word, leaving spacing and line breaks open.
    // The stored text of z must arrive unchanged and is compared whole.
    EXPECT_EQ(MfWordsOf(fileText(texts[0])), QStringList({"Xray", "1"}));
    EXPECT_EQ(MfWordsOf(fileText(texts[1])), QStringList({"Yankee", "2"}));
    EXPECT_EQ(fileText(texts[2]), "Stored text of zulu\n");
    EXPECT_EQ(fileText(Folder() + "y.txt"), "someone else's notes\n");
    // Reading for the editor also stores the text with the document, so x and y have stored text
    // after the drop; z keeps what it had.
    EXPECT_EQ(MfWordsOf(StoredText("x.png").value_or("<none>")), QStringList({"Xray", "1"}));
    EXPECT_EQ(MfWordsOf(StoredText("y.tif").value_or("<none>")), QStringList({"Yankee", "2"}));
    EXPECT_EQ(StoredText("z.png"), "Stored text of zulu\n");
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('|').toStdString();
}

TEST_F(LauncherTest, AnEditorGetsNoTextFileFromAFolderAnotherProgramHoldsOnTheNetwork)
{
    WriteTextDocument("x.png", {"Xray 1"});
    const QString editor = Program("gedit");
    SetLaunchList({"Editor=" + editor});
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();
    // Seen as a share, the folder's owner file says another program holds it.
    const ScopedEnv network("QRVK_NETWORK_FOLDERS", QDir(Folder()).absolutePath());
    // Makes sure the folder really counts as held. If it were still usable, the expectations below
    // would prove nothing about the refusal.
    ASSERT_FALSE(MfCheckFolderUsable(m_space.get(), 0));

    bar.mfDropOn(DocumentDrop({"x.png"}).get(), 4, 1);

    EXPECT_TRUE(m_launcher->starts.empty());
    EXPECT_FALSE(QFileInfo::exists(Folder() + "x.txt"));
    // The refusal must leave no half-done work: no program started, no text file and no stored
    // text either.
    EXPECT_FALSE(StoredText("x.png").has_value());
    EXPECT_EQ(Boxes(), QStringList{"The source or destination file may be in use."});
}

TEST_F(LauncherTest, AnotherProgramGetsEachDocumentAsOneArgumentWhateverItsName)
{
    WriteTextDocument("plain.png", {"Plain"});
    // Quotes, blanks, a word that looks like an option and a semicolon: a command line put
    // together as one string for a shell would break apart at these.
    WriteTextDocument("it's \"odd\" --version; rm -rf.png", {"Odd"});
    const QString viewer = Program("viewer");
    SetLaunchList({"Viewer=" + viewer});
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();
    bar.mfDropOn(DocumentDrop({"plain.png", "it's \"odd\" --version; rm -rf.png"}).get(), 4, 1);
    ASSERT_EQ(m_launcher->starts.size(), 2u);
    EXPECT_EQ(m_launcher->starts[0].args, QStringList{Folder() + "plain.png"});
    // The path must arrive as a single list element, with no quoting or escaping added.
    EXPECT_EQ(m_launcher->starts[1].args, QStringList{Folder() + "it's \"odd\" --version; rm -rf.png"});
    // Nothing was read: the images are no text for a viewer.
    EXPECT_FALSE(StoredText("plain.png"));
}

TEST_F(LauncherTest, AFailedReadingOnAnEditorStartsNothingForThatImageAndLeavesNoFile)
{
    // At one byte a pixel this is just 8 x 40000 = 320,000 bytes, cheap to make, yet the reading
    // turns it down as too large.
    QImage tall(8, 40000, QImage::Format_Grayscale8);
    // A new QImage's pixels are uninitialised; filling them makes the page plain white.
    tall.fill(255);
    ASSERT_TRUE(tall.save(Folder() + "tall.png"));
    WriteTextDocument("fine.png", {"Fine"});
    const QString editor = Program("gedit");
    SetLaunchList({"Editor=" + editor});
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();
    // The failing image comes first, so the start for fine.png shows that the drop carries on
    // after a failure.
    bar.mfDropOn(DocumentDrop({"tall.png", "fine.png"}).get(), 4, 1);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].contains("too large"));
    EXPECT_FALSE(QFileInfo::exists(Folder() + "tall.txt"));
    EXPECT_FALSE(StoredText("tall.png"));
    ASSERT_EQ(m_launcher->starts.size(), 1u);
    EXPECT_EQ(m_launcher->starts[0].args, QStringList{Folder() + "fine.txt"});
}

TEST_F(LauncherTest, ACombinationDroppedOnThePrinterPrintsEachMemberAndMailAttachesThemAll)
{
    WriteTextDocument("page-1.png", {"One"});
    WriteTextDocument("page-2.png", {"Two"});
    // A stub is enough for a PDF here, as the start is recorded and no printing program opens the
    // file.
    WriteFile("invoice.pdf", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
    WriteCombination({"page-1.png", "page-2.png"});
    MfSetPrinterNamesSource([] { return QStringList{"Office-Laser"}; });
    MfSetProgramPrinter("Office-Laser");
    RegisterMailClient("Test Mail");
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();

    // Two names are dropped but three files are printed: page-1.png brings in page-2.png, the
    // other member of its combination, and invoice.pdf follows. The order of the drop is kept.
    bar.mfDropOn(DocumentDrop({"page-1.png", "invoice.pdf"}).get(), 1, 0);
    EXPECT_EQ(Boxes(), QStringList());
    ASSERT_EQ(m_launcher->starts.size(), 3u);
    const QStringList printed = {Folder() + "page-1.png", Folder() + "page-2.png", Folder() + "invoice.pdf"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_launcher->starts[i].program, "lp");
        // For lp, "-d" names the printer and "--" ends the options, so a path after it cannot be
        // taken for one.
        EXPECT_EQ(m_launcher->starts[i].args, QStringList({"-d", "Office-Laser", "--", printed[i]}));
    }

    // The recorder adds up starts over the whole test, so the print jobs are cleared before the
    // mail drop is counted.
    m_launcher->starts.clear();
    bar.mfDropOn(DocumentDrop({"page-1.png", "invoice.pdf"}).get(), 2, 0);
    // Unlike printing, mailing is a single start that carries all three files, each after its own
    // "--attach".
    ASSERT_EQ(m_launcher->starts.size(), 1u);
    EXPECT_EQ(m_launcher->starts[0].program, "xdg-email");
    EXPECT_EQ(m_launcher->starts[0].args,
              QStringList({"--attach", printed[0], "--attach", printed[1], "--attach", printed[2]}));
}

TEST_F(LauncherTest, ADoubleClickStartsTheEntryWithoutDocuments)
{
    const QString viewer = Program("viewer");
    SetLaunchList({"Viewer=" + viewer});
    RegisterMailClient("Test Mail");
    QRVKMALaunchContainerDlg bar;
    bar.OnInitDialog();
    bar.mfGetControl()->SelectItem(4, 1, 1);
    bar.DblClick();
    // ChangeSelected is not called here, so the viewer has to be unchosen by hand; otherwise two
    // entries would be chosen at the second double click.
    bar.mfGetControl()->SelectItem(4, 1, 0);
    bar.mfGetControl()->SelectItem(2, 0, 1);
    bar.DblClick();
    ASSERT_EQ(m_launcher->starts.size(), 2u);
    EXPECT_EQ(m_launcher->starts[0].program, viewer);
    EXPECT_EQ(m_launcher->starts[0].args, QStringList());
    // The mail client's entry names its program.
    EXPECT_EQ(m_launcher->starts[1].program, m_programs.filePath("mailer"));
    // The client's Exec line ends in "%u", a placeholder for an address. With nothing to put there
    // it must vanish and not reach the program as an argument.
    EXPECT_EQ(m_launcher->starts[1].args, QStringList());
}

TEST(LaunchTargetsTest, TextFileNamesAndLaunchLines)
{
    // The split is at the first "=", so "A=b=c" gives "A" and "b=c". A line without "=", or with
    // nothing on either side of it, is refused; its name and path columns are then not compared.
    const struct
    {
        const char* line;
        bool splits;
        const char* name;
        const char* path;
    } lines[] = {
        {"Editor=/usr/bin/gedit", true, "Editor", "/usr/bin/gedit"},
        {"A=b=c", true, "A", "b=c"},
        {"no equals", false, "", ""},
        {"=/usr/bin/x", false, "", ""},
        {"Name=", false, "", ""},
    };
    for (const auto& c : lines) {
        CString name, path;
        EXPECT_EQ(MfSplitLaunchLine(c.line, name, path), c.splits) << c.line;
        if (c.splits) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(path, c.path);
        }
    }
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    EXPECT_EQ(MfMakeTextFileName(CString::FromQString(folder + "scan.tif")).ToQString(), folder + "scan.txt");
    // The unnamed QFile creates an empty file and closes it at the end of the statement. The name
    // search looks at what exists on disk, so empty files are enough to take a name.
    QFile(folder + "scan.txt").open(QIODevice::WriteOnly);
    QFile(folder + "scan.1.txt").open(QIODevice::WriteOnly);
    // scan.txt and scan.1.txt are both taken, so counting goes on to 2.
    EXPECT_EQ(MfMakeTextFileName(CString::FromQString(folder + "scan.tif")).ToQString(),
              folder + "scan.2.txt");
    // Only the last extension is replaced; ".tar" belongs to the name.
    EXPECT_EQ(MfMakeTextFileName(CString::FromQString(folder + "archive.tar.tif")).ToQString(),
              folder + "archive.tar.txt");
}
