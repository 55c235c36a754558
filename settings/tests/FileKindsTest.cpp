/*
 * Checks how paths are told apart by extension lists and by a list of editor names, and how
 * shortcuts lead to their targets. Each test gets its own temporary program tree, which the
 * fixture's helpers fill with a system.ini, small program files and symbolic links. The static
 * functions of QRVKEVIF are then asked about paths, and mostly tables of cases hold the expected
 * answers. The settings must be in place before a question is put, because the answers depend on
 * the file at that moment.
 */
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class FileKinds : public ::testing::Test
{
protected:
    // No template folder is set: the tree's template location serves.
    // Puts a system file of these lines in the program folder.
    void SystemFile(const std::string& lines)
    {
        // Truncating drops the lines of an earlier call, so the file holds just the given ones.
        QFile file((m_tree.ProgramFolder() + "system.ini").ToQString());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(lines));
    }
    // A file of the tree, its folders made.
    CString MakeFile(const CString& relative, const QByteArray& content = "#!/bin/sh\n")
    {
        const QString path = (m_tree.Root() + relative).ToQString();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // The owner may execute the file, since most of these files stand for programs.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return m_tree.Root() + relative;
    }
    // The target text is put into the link unchecked, which allows links to missing files and
    // links to links.
    CString Link(const CString& target, const char* name)
    {
        const CString link = m_tree.Root() + name;
        EXPECT_EQ(::symlink(target, link), 0);
        return link;
    }

    TempProgramTree m_tree;
};

using KindTest = BOOL (*)(const char*);

TEST_F(FileKinds, ExtensionsAreToldByTheListsOfTheSystemFile)
{
    struct Case
    {
        const char* systemFile; // lines of the system file
        KindTest test;
        const char* path;
        BOOL expected;
    };
    const char* const noKeys = "[System of Lumi Vane Tressory]\n";
    const char* const blanks = "[System of Lumi Vane Tressory]\nPDFExtensions= pdf , ai \n";
    // "PDF," splits into "PDF" and an empty item, and the empty item is what lets "name" and
    // "name." count as PDF files below.
    const char* const emptyItem = "[System of Lumi Vane Tressory]\nPDFExtensions=PDF,\nOLEExtensions=doc\n";
    const char* const emptyList = "[System of Lumi Vane Tressory]\nPDFExtensions=\nOLEExtensions=\n";
    const Case cases[] = {
        {noKeys, QRVKEVIF::MfIsPDFFile, "/in/scan.PDF", 1}, // the default list "PDF"
        {noKeys, QRVKEVIF::MfIsPDFFile, "/in/scan.pdf", 1},
        {noKeys, QRVKEVIF::MfIsPDFFile, "scan.Pdf", 1},
        {noKeys, QRVKEVIF::MfIsPDFFile, "/in/scan.tif", 0},
        {noKeys, QRVKEVIF::MfIsPDFFile, "/in.pdf/scan", 0},   // a dot in the folder is no extension
        {noKeys, QRVKEVIF::MfIsPDFFile, "name.", 0},          // "." is the extension: empty without its dot
        {noKeys, QRVKEVIF::MfIsOLEFile, "/in/letter.doc", 0}, // missing list: nothing matches
        {noKeys, QRVKEVIF::MfIsImageFile, "/in/page.tif", 0},
        {blanks, QRVKEVIF::MfIsPDFFile, "x.AI", 1}, // blanks around items do not count
        {blanks, QRVKEVIF::MfIsPDFFile, "x.pdf", 1},
        {blanks, QRVKEVIF::MfIsPDFFile, "x.a", 0},
        {emptyItem, QRVKEVIF::MfIsPDFFile, "name.", 1}, // the empty item matches the empty extension
        {emptyItem, QRVKEVIF::MfIsPDFFile, "name", 1},
        {emptyItem, QRVKEVIF::MfIsOLEFile, "/in/Letter.DOC", 1},
        {emptyItem, QRVKEVIF::MfIsIEViewFile, "/in/page.htm", 0},
        {emptyList, QRVKEVIF::MfIsPDFFile, "scan.Pdf", 1}, // an empty value gives the default too
        {emptyList, QRVKEVIF::MfIsOLEFile, "letter.doc", 0},
        {emptyList, QRVKEVIF::MfIsOLEFile, "letter", 0},
        {noKeys, QRVKEVIF::MfIsHTMLFile, "page.htm", 1}, // the fixed list
        {noKeys, QRVKEVIF::MfIsHTMLFile, "page.HTML", 1},
        {noKeys, QRVKEVIF::MfIsHTMLFile, "page.xhtml", 0},
        {noKeys, QRVKEVIF::MfIsHTMLFile, "page.html.bak", 0},
    };
    for (const Case& c : cases) {
        // The file is written anew for each case, so a list remembered from an earlier case would
        // give wrong answers here.
        SystemFile(c.systemFile);
        EXPECT_EQ(c.test(c.path), c.expected) << c.systemFile << c.path;
    }
}

TEST_F(FileKinds, TheShippedListsAndAChangedListCountAtOnce)
{
    // No system file yet: it is made from its template.
    EXPECT_TRUE(QRVKEVIF::MfIsImageFile("/in/page.TIF"));
    EXPECT_TRUE(QRVKEVIF::MfIsRecgOfficeFile("/in/sheet.xlsx"));
    EXPECT_TRUE(QRVKEVIF::MfIsIEViewFile("/in/page.html"));
    EXPECT_FALSE(QRVKEVIF::MfIsRecgOfficeFile("/in/page.tif"));
    // The accessor is bound to the system file and replaces the whole image list with "PNG". The
    // same process must then refuse TIF and accept png, so a list may not be kept from the first
    // question above.
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(QRVKEVKey::ImageExtensions, QRVKEVIF::MfGetAppPath()));
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::ImageExtensions, "PNG"));
    EXPECT_FALSE(QRVKEVIF::MfIsImageFile("/in/page.TIF"));
    EXPECT_TRUE(QRVKEVIF::MfIsImageFile("/in/page.png"));
}

TEST_F(FileKinds, AnEditorIsKnownByItsNameAlsoThroughAShortcut)
{
    SystemFile("[EditerAppList]\nNOTEPAD\ngedit\n[Other]\nvim\n");
    const CString notepad = MakeFile("Tools/notepad.exe");
    // The blank in the folder name makes the quotes in the Exec line of Quoted.desktop necessary.
    const CString gedit = MakeFile("Tools/my tools/gedit");
    const CString other = MakeFile("Tools/vim");
    // A second gedit in another folder: the bare command name must lead to this one, found through
    // PATH, and not to the one under "my tools".
    const CString onPath = MakeFile("Path/gedit");
    const CString missing = m_tree.Root() + "Tools/gone";

    const CString linked = Link(notepad, "Editor");
    // A link to a link: the expected target is the last file of the chain, notepad.exe, not the
    // link between.
    const CString linkedTwice = Link(linked, "Editor again.lnk");
    // This link and the next end at a missing file and at a folder; both must give an empty target
    // and count as no editor.
    const CString broken = Link(missing, "Broken");
    const CString folderLink = Link(m_tree.Root() + "Tools", "Folder");
    // The target is the quoted path alone, without the quotes and the %F after it.
    const CString quoted = MakeFile("Quoted.desktop", QByteArray("[Desktop Entry]\nName=Editor\nExec=\"") +
                                                          gedit.str().c_str() + "\" %F\n");
    const CString bare = MakeFile("Bare.desktop", "[Desktop Entry]\nExec=gedit %U\n");
    const CString gone =
        MakeFile("Gone.desktop", QByteArray("[Desktop Entry]\nExec=") + missing.str().c_str() + "\n");
    // The Exec line stands outside [Desktop Entry], so it must not count.
    const CString noExec =
        MakeFile("NoExec.desktop", "[Desktop Entry]\nName=Nothing\n[Other]\nExec=/bin/sh\n");

    // The old value is copied because setenv may invalidate the pointer from getenv. The tree's
    // folder goes in front, so an installed gedit cannot be found first.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (m_tree.Root() + "Path:" + oldPath.c_str()).GetString(), 1);
    struct Case
    {
        CString path;
        BOOL editor;
        CString target;
    };
    const Case cases[] = {
        {notepad, 1, ""}, // the base name, case ignored
        {other, 0, ""},   // listed in another section only
        {linked, 1, notepad}, {linkedTwice, 1, notepad}, {quoted, 1, gedit},
        {bare, 1, onPath},    {broken, 0, ""},           {folderLink, 0, ""},
        {gone, 0, ""},        {noExec, 0, ""},           {m_tree.Root() + "nothing/here", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QRVKEVIF::MfIsEditer(c.path), c.editor) << c.path.str();
        // A file that is no shortcut has an empty target, even when it is an editor itself, as
        // notepad.exe is.
        EXPECT_EQ(QRVKEVIF::MfGetShortcutTarget(c.path), c.target) << c.path.str();
    }
    ::setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
