#include "platform/com/ComControls.h"
#include "platform/com/DispatchGuard.h"
#include "platform/com/Variant.h"
#include "platform/tests/plugin/TestComInterfaces.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/TempProgramTree.h"

#include <QFile>
#include <QJsonDocument>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr const char* kPlugin = "QRVKTestComPlugin.so";

// A file that cannot be opened reads as empty, so a missing registry file fails the content checks
// instead of stopping the test.
QByteArray readFile(const CString& path)
{
    QFile file(path.ToQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// S_OK means that the body threw nothing. Exceptions of other types are not caught here and fail
// the running test.
HRESULT comErrorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const CComError& e) {
        return e.Error();
    }
    return S_OK;
}

class ComClassRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { MfInstallPlugin(m_tree, kPlugin); }
    TempProgramTree m_tree;
};

} // namespace

TEST_F(ComClassRegistryTest, PlainObjectsAreMadeByClassIdOrProgIdAndLiveByTheirReferences)
{
    // The class id and the ProgID each appear in a second spelling in lower case, because lookups
    // must ignore case.
    for (const char* name : {CLSID_TESTCOUNTER, "{6a3c1f0e-2b7d-4e59-9c1a-0d4f8e2b7a11}",
                             "QRVKTest.Counter.1", "qrvktest.counter.1"}) {
        ITestCounter* counter = MfCreateInstance<ITestCounter>(name);
        // Live objects are compared with this starting count rather than a fixed number: the
        // second object raises it by one, and its last Release brings it back.
        const int live = counter->LiveCount();
        EXPECT_EQ(counter->Increment(), 1) << name;
        counter->AddRef();
        // Creation hands over one reference and AddRef makes two, so this Release reports 1. Only
        // the Release that reports 0 ends the object, and the pointer must not be used after it.
        EXPECT_EQ(counter->Release(), 1u);
        ITestCounter* second = MfCreateInstance<ITestCounter>(name);
        EXPECT_EQ(second->LiveCount(), live + 1);
        EXPECT_EQ(second->Release(), 0u);
        EXPECT_EQ(counter->LiveCount(), live);
        EXPECT_EQ(counter->Release(), 0u);
    }
}

TEST_F(ComClassRegistryTest, ControlsAreWindowsOfTheirParentAndReachableByName)
{
    QWidget parent;
    ITestControl* control = MfCreateControl<ITestControl>("QRVKTest.Control.1", &parent);
    EXPECT_EQ(control->GetWidget()->parent(), &parent);
    EXPECT_EQ(control->Caption(), "control");
    ITestControl* page = MfCreateControl<ITestControl>(CLSID_TESTPAGE, &parent);
    EXPECT_EQ(page->Caption(), "page");
    MfDestroyControl(page);
    // Two controls were made and one destroyed. No event loop runs in between, so the page has to
    // leave its parent at once; the remaining control goes with the parent.
    EXPECT_EQ(parent.children().size(), 1);
}

TEST_F(ComClassRegistryTest, DispatchMembersAreFoundByNameAndCalledById)
{
    ITestCounter* counter = MfCreateInstance<ITestCounter>(CLSID_TESTCOUNTER);
    const DISPID id = counter->GetIDOfName("INCREMENT");
    ASSERT_EQ(id, DISPID_TESTCOUNTER_INCREMENT);
    std::vector<Variant> none;
    // The counter is new, so a first increment through the dispatch id must return 1, just as a
    // direct call would.
    EXPECT_EQ(counter->Invoke(id, DISPATCH_METHOD, none).lVal(), 1);
    EXPECT_EQ(counter->GetIDOfName("NoSuchMember"), DISPID_UNKNOWN);
    counter->Release();
}

TEST_F(ComClassRegistryTest, WhatAClassCannotGiveIsACOMErrorOfItsOwn)
{
    QWidget parent;
    struct Case
    {
        const char* what;
        std::function<void()> body;
        HRESULT expected;
    };
    // Asking for a class of the wrong kind counts as not registered. E_NOINTERFACE is kept for
    // classes that exist in the right kind but lack the requested interface.
    const Case cases[] = {
        {"unknown class id", [] { MfCoCreateInstance("{00000000-0000-0000-0000-000000000001}"); },
         REGDB_E_CLASSNOTREG},
        {"unknown ProgID", [] { MfCoCreateInstance("QRVKTest.Nothing.1"); }, REGDB_E_CLASSNOTREG},
        {"malformed class id", [] { MfCoCreateInstance("{6A3C1F0E-2B7D}"); }, REGDB_E_CLASSNOTREG},
        {"empty name", [] { MfCoCreateInstance(""); }, REGDB_E_CLASSNOTREG},
        {"control made as object", [] { MfCoCreateInstance(CLSID_TESTCONTROL); }, REGDB_E_CLASSNOTREG},
        {"object made as control", [&] { MfCreateControl(CLSID_TESTCOUNTER, &parent); }, REGDB_E_CLASSNOTREG},
        {"object without the interface", [] { MfCreateInstance<ITestControl>(CLSID_TESTCOUNTER); },
         E_NOINTERFACE},
        {"control without the interface", [&] { MfCreateControl<ITestCounter>(CLSID_TESTCONTROL, &parent); },
         E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(comErrorOf(c.body), c.expected) << c.what;
    }
    // The refused control was ended, not left in the parent.
    EXPECT_TRUE(parent.children().isEmpty());
}

TEST_F(ComClassRegistryTest, FailingMembersReachTheCallerAsDispatchExceptions)
{
    const CString longText = CString(std::string(300, 'x'));
    // The 255th byte falls inside the first Japanese character: the cut backs off before it.
    const CString straddling = CString(std::string(253, 'a')) + "エラー";
    struct Case
    {
        const char* kind;
        CString text;
        uint16_t code;
        CString description;
    };
    // The kind selects what the member throws. Descriptions are limited to 255 bytes: 300 bytes of
    // x become 255, while the straddling text keeps 253, since bytes 254 to 256 form one character
    // and cutting at 255 would split it. An exception that is already a dispatch exception keeps
    // its own code, here 300.
    const Case cases[] = {
        {"class", "Image cannot be read.", 100, "Image cannot be read."},
        {"class", longText, 100, longText.Left(255)},
        {"class", straddling, 100, straddling.Left(253)},
        {"dispatch", "already a dispatch exception", 300, "already a dispatch exception"},
        {"memory", "", 100, CMemoryException().GetMessageText()},
        {"runtime", "", 200, "System Error"},
        {"other", "", 200, "System Error"},
    };
    ITestCounter* counter = MfCreateInstance<ITestCounter>(CLSID_TESTCOUNTER);
    for (const Case& c : cases) {
        std::vector<Variant> args{Variant::FromBstr(c.kind), Variant::FromBstr(c.text)};
        try {
            counter->Invoke(DISPID_TESTCOUNTER_FAIL, DISPATCH_METHOD, args);
            ADD_FAILURE() << c.kind << " raised nothing";
        } catch (const COleDispatchException& e) {
            EXPECT_EQ(e.m_wCode, c.code) << c.kind;
            EXPECT_EQ(e.m_strDescription, c.description) << c.kind;
            EXPECT_LE(e.m_strDescription.GetLength(), 255);
        }
    }
    // A COM error is not turned into a dispatch exception, so this kind needs its own catch and
    // stays out of the table.
    std::vector<Variant> com{Variant::FromBstr("com"), Variant::FromBstr("passes as it is")};
    try {
        counter->Invoke(DISPID_TESTCOUNTER_FAIL, DISPATCH_METHOD, com);
        ADD_FAILURE() << "com raised nothing";
    } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.Description(), "passes as it is");
    }
    counter->Release();
}

TEST_F(ComClassRegistryTest, RegisteringWritesTheSameBytesEveryTimeAndUnregisteringRemovesThem)
{
    const CString file = ComClassRegistry::RegistryFilePath();
    // Another plugin's entry, which neither registering nor unregistering this one may touch.
    {
        // The inner scope closes the file, which puts its bytes on disk before the registry reads
        // it.
        QFile other(file.ToQString());
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("[CLSID/{00000000-0000-0000-0000-0000000000AA}]\nInprocServer=Other.so\nName=Other\n");
    }
    ASSERT_EQ(ComClassRegistry::Instance().RegisterServer(kPlugin), S_OK);
    const QByteArray once = readFile(file);
    // Registering again must replace the entries in place; a duplicate or a changed order would
    // make the bytes differ.
    ASSERT_EQ(ComClassRegistry::Instance().RegisterServer(kPlugin), S_OK);
    EXPECT_EQ(readFile(file), once);

    // Both the plugin's own lines and the foreign section have to be present after registering.
    for (const char* line :
         {"[CLSID/" CLSID_TESTCOUNTER "]", "ProgID=QRVKTest.Counter.1", "Name=Test Counter",
          "[ProgID/QRVKTest.Control.1]", "CLSID=" CLSID_TESTCONTROL, "MiscStatus=131473",
          "[TypeLib/{6A3C1F0E-2B7D-4E59-9C1A-0D4F8E2B7A1F}]", "Help=Test Control Module",
          "InprocServer=QRVKTestComPlugin.so", "[CLSID/{00000000-0000-0000-0000-0000000000AA}]"}) {
        EXPECT_TRUE(once.contains(line)) << line;
    }

    ASSERT_EQ(ComClassRegistry::Instance().UnregisterServer(kPlugin), S_OK);
    const QByteArray after = readFile(file);
    EXPECT_FALSE(after.contains("QRVKTest")) << after.toStdString();
    EXPECT_TRUE(after.contains("InprocServer=Other.so"));
    // Unregistering succeeds even when no entry is left to remove.
    EXPECT_EQ(ComClassRegistry::Instance().UnregisterServer(kPlugin), S_OK);
}

TEST_F(ComClassRegistryTest, OnlyPluginsOfTheSystemCanBeRegistered)
{
    {
        QFile fake((m_tree.ProgramFolder() + "Fake.so").ToQString());
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("not a library");
    }
    // The third name ends in the real plugin's file name, yet it is refused because it carries a
    // path.
    for (const char* name : {"Fake.so", "Missing.so", "../bin/QRVKTestComPlugin.so", ""}) {
        EXPECT_EQ(ComClassRegistry::Instance().RegisterServer(name), SELFREG_E_CLASS) << name;
    }
    // The tree started without a registry file, so its absence shows that the refused calls wrote
    // nothing.
    EXPECT_FALSE(QFile::exists(ComClassRegistry::RegistryFilePath().ToQString()));
    // A file that is no plugin is passed over by the lookups as well.
    ComClassRegistry::Instance().Rescan();
    EXPECT_TRUE(ComClassRegistry::Instance().Find(CLSID_TESTCOUNTER).has_value());
}

TEST_F(ComClassRegistryTest, TheClassesFollowTheProgramFolder)
{
    const std::vector<ComClassInfo> classes = ComClassRegistry::Instance().Classes();
    // The size is asserted first because the lines below index the vector. They also fix the
    // order: counter, control, then the class that has no ProgID.
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].clsid, CLSID_TESTCOUNTER);
    EXPECT_EQ(classes[0].library, kPlugin);
    EXPECT_EQ(classes[1].kind, ComClassKind::Control);
    EXPECT_EQ(classes[2].progId, "");
    {
        // A second tree without the plugin knows none of its classes...
        TempProgramTree empty;
        // Building another tree is enough to change the answer; the test calls no Rescan itself.
        EXPECT_FALSE(ComClassRegistry::Instance().Find(CLSID_TESTCOUNTER).has_value());
        // ...and one with its own copy is served by the copy already loaded.
        TempProgramTree other;
        MfInstallPlugin(other, kPlugin);
        ITestCounter* counter = MfCreateInstance<ITestCounter>(CLSID_TESTCOUNTER);
        EXPECT_EQ(counter->Increment(), 1);
        counter->Release();
    }
}

namespace {

// Increment returns 100 where a new plugin counter returns 1, so the result tells which
// implementation answered.
class StandInCounter : public ITestCounter
{
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // Returns a literal 0 because m_refs is gone once the object has deleted itself.
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return m_refs;
    }
    int Increment() override { return 100; }
    int LiveCount() const override { return -1; }

private:
    // Starts at 1, the reference that passes to whoever asked the factory for the object.
    uint32_t m_refs = 1;
};

class StandInFactory : public IComClassFactory
{
public:
    IUnknown* CreateObject(const CString&) override { return new StandInCounter; }
};

// Text that does not parse yields an empty object, the same as metadata that declares nothing.
QJsonObject metadataOf(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST_F(ComClassRegistryTest, StandInsComeBeforeThePluginsForTheirScope)
{
    {
        const ScopedComClasses standIn(metadataOf(R"({"classes":[{"clsid":")" CLSID_TESTCOUNTER
                                                  R"(","progid":"QRVKTest.Counter.1",)"
                                                  R"("name":"Stand-in","kind":"object"}]})"),
                                       std::make_shared<StandInFactory>());
        ITestCounter* counter = MfCreateInstance<ITestCounter>("QRVKTest.Counter.1");
        EXPECT_EQ(counter->Increment(), 100);
        counter->Release();
        EXPECT_EQ(ComClassRegistry::Instance().Find(CLSID_TESTCOUNTER)->name, "Stand-in");
    }
    // With the scope over, the same ProgID leads to the plugin again and counting starts at 1.
    ITestCounter* counter = MfCreateInstance<ITestCounter>("QRVKTest.Counter.1");
    EXPECT_EQ(counter->Increment(), 1);
    counter->Release();
}

TEST(ComClassMetadata, MalformedDeclarationsAreRefused)
{
    // Besides missing classes, bad ids and an unknown kind, the list covers text that would break
    // the registry file's layout of bracketed sections and key=value lines: line breaks, brackets
    // and an equals sign in a key. The \n in these raw strings becomes a real line break only when
    // the JSON is parsed.
    const char* const malformed[] = {
        R"({})",
        R"({"classes":[]})",
        R"({"classes":[{"clsid":"{6A3C1F0E-2B7D-4E59-9C1A-0D4F8E2B7A1}","kind":"object"}]})",
        R"({"classes":[{"clsid":"6A3C1F0E-2B7D-4E59-9C1A-0D4F8E2B7A11","kind":"object"}]})",
        R"({"classes":[{"clsid":"{6A3C1F0E-2B7D-4E59-9C1A-0D4F8E2B7AZZ}","kind":"object"}]})",
        R"({"classes":[{"clsid":")" CLSID_TESTCOUNTER R"(","kind":"gadget"}]})",
        R"({"classes":[{"clsid":")" CLSID_TESTCOUNTER R"(","kind":"object","progid":"A B"}]})",
        R"({"classes":[{"clsid":")" CLSID_TESTCOUNTER R"(","kind":"object","progid":"A]\n[B"}]})",
        R"({"classes":[{"clsid":")" CLSID_TESTCOUNTER R"(","kind":"object","name":"two\nlines"}]})",
        R"({"classes":[{"clsid":")" CLSID_TESTCOUNTER R"(","kind":"object","values":{"A=B":"1"}}]})",
        R"({"classes":[{"clsid":")" CLSID_TESTCOUNTER R"(","kind":"object"}],"typelibs":[{"libid":"x"}]})",
    };
    for (const char* json : malformed) {
        // The factory itself is valid, so only the metadata can cause the refusal.
        EXPECT_THROW(
            ComClassRegistry::Instance().AddFactory(metadataOf(json), std::make_shared<StandInFactory>()),
            CInvalidArgException)
            << json;
    }
}
