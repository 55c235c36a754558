/*
 * The control libraries are exercised as installed plugins: a temporary program tree receives
 * them, and controls and pages are then made through the class registry and driven by dispatch
 * calls. One table row per library holds what it should show and register, and the tests that
 * cover all libraries loop over it. Message boxes end in a scripted prompter, whose recorded texts
 * stand for what a user would have seen. Resource files are absent until a test copies them in, so
 * built-in strings are the starting state.
 */
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/QRVKOXLV/IQRVKOXLV.h"
#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/com/ComControls.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CException.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

ScriptedPrompter& TestPrompter();

namespace {

// What one library is expected to register and show. typeName serves twice, as the class name in
// the registry and as the first line of the about box without a resource file.
struct Library
{
    const char* plugin;
    const char* clsid;
    const char* progId;
    const char* pageClsid;
    const char* pageProgId;
    const char* typeName;
    const char* resourceFile;   // the resource library's file in the program folder
    const char* translatedName; // string 1 in the test's resource file
    bool loadsResourceFile;
};

// The blank-name test takes the first row for the image view's resource file, so QRVKOXIV must
// stay in front.
const Library kLibraries[] = {
    {"QRVKOXIV.so", CLSID_QRVKOXIV, PROGID_QRVKOXIV, CLSID_QRVKOXIVPropPage, "QRVKOXIV.QRVKOXIVPropPage.1",
     "Lumivane Tressory Image View Control", "QROXIVLC.rcc", "Bildansicht", true},
    {"QRVKOXIL.so", CLSID_QRVKOXIL, PROGID_QRVKOXIL, CLSID_QRVKOXILPropPage, "QRVKOXIL.QRVKOXILPropPage.1",
     "Lumivane Tressory Icon ListBox Control", "QROXILLC.rcc", "Symbolliste", true},
    {"QRVKOXGV.so", CLSID_QRVKOXGV, PROGID_QRVKOXGV, CLSID_QRVKOXGVPropPage, "QRVKOXGV.QRVKOXGVPropPage.1",
     "Lumivane Tressory Picture View Control", "QROXGVLC.rcc", "Bildbetrachter", false},
    {"QRVKOXLV.so", CLSID_QRVKOXLV, PROGID_QRVKOXLV, CLSID_QRVKOXLVPropPage, "QRVKOXLV.QRVKOXLVPropPage.1",
     "Lumivane Tressory Image List", "QROXLVLC.rcc", "Berichtsliste", true},
};

// A resource file the build made, in the folder ctest names.
QString builtResourceFile(const char* name)
{
    // An unset variable is reported here, but the function still returns a path, "/" and the file
    // name, because an ASSERT cannot be used in a function that returns a value.
    const QString folder = qEnvironmentVariable("QRVKOX_TEST_RCC_DIR");
    EXPECT_FALSE(folder.isEmpty()) << "QRVKOX_TEST_RCC_DIR is not set (ctest sets it)";
    return folder + "/" + name;
}

class ControlModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        for (const Library& library : kLibraries) {
            MfInstallPlugin(m_tree, library.plugin);
        }
    }
    // Works once per library and tree, since QFile::copy refuses to replace an existing file.
    void installResourceFile(const Library& library)
    {
        const QString from = builtResourceFile(library.resourceFile);
        ASSERT_TRUE(QFile::copy(from, (m_tree.ProgramFolder() + library.resourceFile).ToQString()));
    }
    // What the about box of a control made by class id shows, and the caption of its page.
    std::pair<QString, QString> stringsShown(const Library& library)
    {
        // Parent of both the control and the page, which go away with it on return; the strings
        // handed back are copies and outlive them.
        QWidget host;
        IComControl* control = MfCreateControl(library.clsid, &host);
        // Cleared after the control is made, so that the first recorded text is the about box's.
        TestPrompter().Clear();
        std::vector<Variant> none;
        control->Invoke(control->GetIDOfName("AboutBox"), DISPATCH_METHOD, none);
        const QStringList shown = TestPrompter().ShownTexts();
        IComControl* page = MfCreateControl(library.pageClsid, &host);
        // value(0) gives an empty string when no box was shown, so the caller's comparison fails
        // instead of the index running out of range.
        return {shown.value(0), page->GetWidget()->windowTitle()};
    }
    TempProgramTree m_tree;
};

} // namespace

TEST_F(ControlModules, EveryControlAndItsPageAreMadeByClassIdAndByProgId)
{
    QWidget host;
    for (const Library& library : kLibraries) {
        // The class id and the prog id must both lead to a working control.
        for (const char* name : {library.clsid, library.progId}) {
            IComControl* control = MfCreateControl(name, &host);
            ASSERT_TRUE(control) << name;
            EXPECT_EQ(control->GetWidget()->parent(), &host) << name;
            // Asked in lower case on purpose: names are matched without regard to case.
            EXPECT_EQ(control->GetIDOfName("aboutbox"), DISPID_ABOUTBOX) << name;
        }
        // "General" is the built-in caption, as this test installs no resource file.
        for (const char* name : {library.pageClsid, library.pageProgId}) {
            EXPECT_EQ(MfCreateControl(name, &host)->GetWidget()->windowTitle(), "General") << name;
        }
        const std::optional<ComClassInfo> info = ComClassRegistry::Instance().Find(library.progId);
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->clsid, library.clsid);
        EXPECT_EQ(info->name, library.typeName);
        EXPECT_EQ(info->kind, ComClassKind::Control);
        EXPECT_EQ(info->library, library.plugin);
    }
    // The item views end their editor through the member the editor calls by name.
    EXPECT_EQ(MfCreateControl(CLSID_QRVKOXIV, &host)->GetIDOfName("InternalEndOfEdit"),
              DISPID_QRVKOXIV_InternalEndOfEdit);
    EXPECT_EQ(MfCreateControl(CLSID_QRVKOXIL, &host)->GetIDOfName("InternalEndOfEdit"),
              DISPID_QRVKOXIL_InternalEndOfEdit);
}

TEST_F(ControlModules, StringsComeFromTheResourceFileWhenItIsInstalledElseFromTheLibrary)
{
    // This pass has to come before the second tree is set up, while no resource file is installed.
    for (const Library& library : kLibraries) {
        const auto builtIn = stringsShown(library);
        EXPECT_EQ(builtIn.first, QString(library.typeName) + "\nVersion 1.0") << library.plugin;
        EXPECT_EQ(builtIn.second, "General") << library.plugin;
    }
    {
        // A second program folder with the resource files: the libraries take their strings from them.
        TempProgramTree translated;
        // The tree is filled completely before the first string is read. The picture view gets its
        // file too, so its built-in strings further down show that the file is ignored, not that
        // it is absent.
        for (const Library& library : kLibraries) {
            MfInstallPlugin(translated, library.plugin);
            const QString from = builtResourceFile(library.resourceFile);
            ASSERT_TRUE(QFile::copy(from, (translated.ProgramFolder() + library.resourceFile).ToQString()));
        }
        for (const Library& library : kLibraries) {
            const auto shown = stringsShown(library);
            if (library.loadsResourceFile) {
                EXPECT_EQ(shown.first, QString(library.translatedName) + "\nVersion 1.0") << library.plugin;
                EXPECT_EQ(shown.second, "Allgemein") << library.plugin;
            } else {
                // The picture view loads no resource library, even when a file of that name is there.
                EXPECT_EQ(shown.first, QString(library.typeName) + "\nVersion 1.0") << library.plugin;
                EXPECT_EQ(shown.second, "General") << library.plugin;
            }
        }
    }
}

TEST_F(ControlModules, TheBlankNameRefusalIsTheControlsOwnString)
{
    // The German text expected below can come from this file alone, which shows that the refusal
    // is looked up like the control's other strings.
    installResourceFile(kLibraries[0]);
    QWidget host;
    IComControl* view = MfCreateControl(CLSID_QRVKOXIV, &host);
    // Two spaces instead of an empty text, so a check for emptiness alone would not pass.
    std::vector<Variant> blank{Variant::FromBool(true), Variant::FromBstr("  ")};
    view->Invoke(DISPID_QRVKOXIV_InternalEndOfEdit, DISPATCH_METHOD, blank);
    // The whole list is compared, so exactly one message may have appeared.
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"\"Name\" darf nicht leer sein."});
}

TEST_F(ControlModules, FailingMembersOfAControlAreDispatchExceptions)
{
    QWidget host;
    IComControl* view = MfCreateControl(CLSID_QRVKOXIL, &host);
    // A text where the member takes a truth value: refused as the dispatch interface refuses an
    // argument it cannot take, before the member runs.
    std::vector<Variant> wrongType{Variant::FromBstr("TRUE"), Variant::FromBstr("name")};
    // Caught by hand because the error code matters; EXPECT_THROW would check the type alone.
    // ADD_FAILURE is reached when nothing was thrown.
    try {
        view->Invoke(DISPID_QRVKOXIL_InternalEndOfEdit, DISPATCH_METHOD, wrongType);
        ADD_FAILURE() << "a wrong argument type was taken";
    } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
    // The first argument has the right type and the second is left out, so the count is the sole
    // reason for a refusal.
    std::vector<Variant> tooFew{Variant::FromBool(true)};
    try {
        view->Invoke(DISPID_QRVKOXIL_InternalEndOfEdit, DISPATCH_METHOD, tooFew);
        ADD_FAILURE() << "a missing argument was taken";
    } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), DISP_E_BADPARAMCOUNT);
    }
    // 9999 has to remain an id that no member of this control uses.
    std::vector<Variant> none;
    EXPECT_THROW(view->Invoke(9999, DISPATCH_METHOD, none), CComError);
}

TEST_F(ControlModules, RegisteringTheLibrariesTwiceGivesTheSameRegistryFile)
{
    // Brings the registry file to a known state, all four libraries registered, before it is read
    // for comparison.
    for (const Library& library : kLibraries) {
        ASSERT_EQ(ComClassRegistry::Instance().RegisterServer(library.plugin), S_OK) << library.plugin;
    }
    QFile file(ComClassRegistry::RegistryFilePath().ToQString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray once = file.readAll();
    // Closed so that the same QFile can be opened again below; the second open then reads from the
    // start.
    file.close();
    for (const Library& library : kLibraries) {
        ASSERT_EQ(ComClassRegistry::Instance().RegisterServer(library.plugin), S_OK) << library.plugin;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An entry appended twice, or written in another order, would make the bytes differ.
    EXPECT_EQ(file.readAll(), once);
    // Two equal files could also be equally incomplete, so sample entries are looked for as well.
    // Each is matched as a substring, wherever it stands in the file. The last two literals join
    // into one PropertyPages entry, the comma between them being inside the quotes.
    for (const char* line :
         {"[CLSID/{350FF832-3372-452D-940F-87BB741A67A0}]", "MiscStatus=131473", "ThreadingModel=Apartment",
          "[ProgID/QRVKOXLV.QRVKOXLVImageList.1]", "[TypeLib/{22EC0718-869B-4865-871C-A775F24C04AB}]",
          "Help=Lumivane Tressory Icon ListBox ActiveX", "Locale=0x409", "Name=QRVKOXGV Property Page",
          "PropertyPages={FE418DF1-C454-44B9-8430-AE2E32302C87},{0BE35201-8F91-11CE-9DE3-00AA004BB851},"
          "{0BE35200-8F91-11CE-9DE3-00AA004BB851}"}) {
        EXPECT_TRUE(once.contains(line)) << line;
    }
}
