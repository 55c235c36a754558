/*
 * Checks the folder, contents and signal classes from a host's side: creating them from id
 * strings, recording them in the registry file, and calling their members by name. The
 * registration tests create objects through MfCoCreateInstance and compare the registry file's
 * text before and after registering. The dispatch test turns each member name into an id, invokes
 * it with variants and looks at the type or value that comes back. It reuses one folder
 * throughout, so its steps build on each other: the folder is bound to a path first, then queried,
 * signalled, added to a collection and handed to a signal object.
 */
#include "QRVKOXFV/tests/FolderFixtures.h"

#include "platform/com/ComClassRegistry.h"
#include "platform/com/TaskMemory.h"
#include "platform/mfc/CException.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a check that some text is absent also passes
// when there is no registry file.
QByteArray readRegistry()
{
    QFile file(ComClassRegistry::RegistryFilePath().ToQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The arguments are taken by value, so whatever Invoke writes back into them is lost to the
// caller; members with by-reference arguments have to be invoked directly. Exceptions from Invoke
// pass through to the test.
Variant invoke(IDispatch* object, const char* member, uint16_t flags, std::vector<Variant> args = {})
{
    const DISPID id = object->GetIDOfName(member);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After an unknown name the call still goes ahead with DISPID_UNKNOWN.
    EXPECT_NE(id, DISPID_UNKNOWN) << member;
    return object->Invoke(id, flags, args);
}

} // namespace

// Hosts create the classes by class id or by either ProgID, spelt as the type library spells them.
TEST(Registration, ClassesAreMadeByClassIdAndProgIdsExactlyAsGiven)
{
    struct Case
    {
        const char* name;
        bool made;
    };
    // A class id matches in either letter case, as the lower-case contents id shows. The signal's
    // ProgID is registered with the letters QRKVSF, and the QRVKSF spelling used by the other two
    // classes must fail for it.
    const Case cases[] = {
        {"{8290C941-4673-11D4-88C8-00C04F167AB9}", true},
        {"QRVKOXFV.QRVKSFFolder.1", true},
        {"QRVKOXFV.QRVKSFFolder", true},
        {"{c1591761-4673-11d4-88c8-00c04f167ab9}", true},
        {"QRVKOXFV.QRVKSFFolderContents.1", true},
        {"QRVKOXFV.QRVKSFFolderContents", true},
        {"{F4D64041-4715-11D4-88C9-00C04F167AB9}", true},
        {"QRVKOXFV.QRKVSFSignal.1", true},
        {"QRVKOXFV.QRKVSFSignal", true},
        {"QRVKOXFV.QRVKSFSignal.1", false},
        {"QRVKOXFV.QRVKSFSignal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            IUnknown* object = MfCoCreateInstance(CString(c.name));
            EXPECT_TRUE(c.made);
            object->Release();
        } catch (const CComError& e) {
            EXPECT_FALSE(c.made);
            EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
        }
    }
    CComPtr<IUnknown> signal = CComPtr<IUnknown>::Adopt(MfCoCreateInstance(CString(PROGID_QRVKSFSignal_VI)));
    // Creation alone would not show which class the ProgID leads to, so the object must offer the
    // signal interface and must not offer the folder one.
    EXPECT_NE(dynamic_cast<IQRVKSFSignal*>(signal.get()), nullptr);
    EXPECT_EQ(dynamic_cast<IQRVKSFFolder*>(signal.get()), nullptr);
}

TEST(Registration, RegisteringRecordsTheThreeClassesTheSameEveryTime)
{
    // Registering twice and comparing the whole file catches duplicated sections, changed order
    // and anything that varies from run to run.
    ASSERT_EQ(ComClassRegistry::Instance().RegisterServer("QRVKOXFV.so"), S_OK);
    const QByteArray once = readRegistry();
    ASSERT_EQ(ComClassRegistry::Instance().RegisterServer("QRVKOXFV.so"), S_OK);
    EXPECT_EQ(readRegistry(), once);
    // Each entry is looked for anywhere in the file, so a line shared by several classes, such as
    // the threading model, is proved to occur at least once, not once per class.
    for (const char* line :
         {"[CLSID/{8290C941-4673-11D4-88C8-00C04F167AB9}]", "Name=Lumivane Tressory Folder Class",
          "[CLSID/{C1591761-4673-11D4-88C8-00C04F167AB9}]", "Name=Lumivane Tressory FolderContents Class",
          "[CLSID/{F4D64041-4715-11D4-88C9-00C04F167AB9}]", "Name=Lumivane Tressory FolderSignal Class",
          "ThreadingModel=Both", "[ProgID/QRVKOXFV.QRKVSFSignal.1]", "[ProgID/QRVKOXFV.QRKVSFSignal]",
          "CurVer=QRVKOXFV.QRKVSFSignal.1", "[ProgID/QRVKOXFV.QRVKSFFolderContents]",
          "[TypeLib/{A9E0A752-4667-11D4-88C8-00C04F167AB9}]", "Name=QRVKOXFVLib",
          "InprocServer=QRVKOXFV.so"}) {
        EXPECT_TRUE(once.contains(line)) << line;
    }
    ASSERT_EQ(ComClassRegistry::Instance().UnregisterServer("QRVKOXFV.so"), S_OK);
    EXPECT_FALSE(readRegistry().contains("QRVKOXFV")) << readRegistry().toStdString();
}

// Through the dispatch interface every member answers in the exact variant type it is declared
// with, and arguments of another type are refused.
TEST(Dispatch, MembersAnswerInTheirDeclaredTypes)
{
    TempTree tree;
    const QString path = tree.MakeFolder("docs/inner");
    CComPtr<IQRVKSFFolder> folder = NewFolder();
    // Member names resolve whatever their letter case; a name that belongs to no member gives
    // DISPID_UNKNOWN instead of an exception.
    EXPECT_EQ(folder->GetIDOfName("BINDBYPATH"), DISPID_QRVKSFFOLDER_BINDBYPATH);
    EXPECT_EQ(folder->GetIDOfName("nimage"), DISPID_QRVKSFFOLDER_NIMAGE);
    EXPECT_EQ(folder->GetIDOfName("Nothing"), DISPID_UNKNOWN);
    // Arguments stand in declaration order, path before window, not reversed as in the Windows
    // DISPPARAMS array.
    invoke(folder, "BindByPath", DISPATCH_METHOD,
           {Variant::FromBstr(CString::FromQString(tree.Path("docs"))), Variant::FromI4(0)});

    struct Case
    {
        const char* member;
        std::vector<Variant> args;
        VARTYPE type;
    };
    const std::vector<Case> cases = {
        {"Name", {}, VT_BSTR},
        {"Path", {Variant::FromI4(SFADDR_FORFILESYS)}, VT_BSTR},
        {"Attributes", {Variant::FromI2(0)}, VT_I4},
        {"Contents", {Variant::FromI4(0)}, VT_DISPATCH},
        {"ShellItem", {}, VT_UNKNOWN},
        {"nImage", {}, VT_I4},
        {"Validity", {}, VT_I4},
        {"Signal", {}, VT_I4},
        {"NumberOfObject", {}, VT_I4},
        {"Junction", {Variant::FromI4(0)}, VT_DISPATCH},
    };
    for (const Case& c : cases) {
        const Variant result = invoke(folder, c.member, DISPATCH_PROPERTYGET, c.args);
        EXPECT_EQ(result.vt(), c.type) << c.member;
    }
    EXPECT_EQ(invoke(folder, "Path", DISPATCH_PROPERTYGET, {Variant::FromI4(0)}).bstrVal().ToQString(),
              tree.Path("docs"));

    // By-reference arguments come back in the argument list.
    std::vector<Variant> idArgs = {Variant(), Variant::FromI4(1)};
    // Invoked directly so that the id written into the first, empty slot can be read from idArgs
    // afterwards.
    folder->Invoke(DISPID_QRVKSFFOLDER_GETITEMID, DISPATCH_METHOD, idArgs);
    ASSERT_EQ(idArgs[0].vt(), VT_BYREF);
    CComPtr<IQRVKSFFolder> again = NewFolder();
    // With the first argument left empty, the id from GetItemID must by itself lead the second
    // folder to the same path.
    std::vector<Variant> bindArgs = {Variant(), idArgs[0], Variant::FromI4(0)};
    again->Invoke(DISPID_QRVKSFFOLDER_BIND, DISPATCH_METHOD, bindArgs);
    EXPECT_EQ(PathOf(again).ToQString(), tree.Path("docs"));
    // The caller owns the returned id and frees it only after Bind has used it.
    CoTaskMemFree(idArgs[0].byref());

    // A property put, and a signal through the contents object's signal member.
    invoke(folder, "nImage", DISPATCH_PROPERTYPUT, {Variant::FromI4(5)});
    // The set flag is an instruction and is not kept in the state: putting 0x1000011 reads back as
    // 0x1000001, the raised flag with type 1.
    invoke(folder, "Signal", DISPATCH_PROPERTYPUT, {Variant::FromI4(SFSIGNAL_RAISED | SFSIGNAL_SET | 1)});
    EXPECT_EQ(invoke(folder, "Signal", DISPATCH_PROPERTYGET).lVal(),
              static_cast<int32_t>(SFSIGNAL_RAISED | 1));

    struct Refused
    {
        const char* member;
        uint16_t flags;
        std::vector<Variant> args;
        HRESULT error;
    };
    // A wrong type and a wrong count give different errors. The string "0" is not converted to a
    // number, and Create gets its full five arguments, so only the type of the first can be at
    // fault.
    const std::vector<Refused> refused = {
        {"Path", DISPATCH_PROPERTYGET, {Variant::FromBstr(CString("0"))}, static_cast<HRESULT>(0x80020005u)},
        {"Path", DISPATCH_PROPERTYGET, {}, DISP_E_BADPARAMCOUNT},
        {"Junction",
         DISPATCH_PROPERTYPUT,
         {Variant::FromI4(1), Variant::FromR8(1)},
         static_cast<HRESULT>(0x80020005u)},
        {"Create",
         DISPATCH_METHOD,
         {Variant::FromI4(1), Variant(), Variant(), Variant(), Variant()},
         static_cast<HRESULT>(0x80020005u)},
    };
    for (const Refused& r : refused) {
        try {
            invoke(folder, r.member, r.flags, r.args);
            ADD_FAILURE() << r.member;
        } catch (const CComError& e) {
            EXPECT_EQ(e.Error(), r.error) << r.member;
        }
    }
    std::vector<Variant> none;
    // Invoke needs a named vector even for no arguments, since it can write results back into it.
    EXPECT_THROW(folder->Invoke(99, DISPATCH_METHOD, none), CComError);

    // A refusal of a member arrives as the dispatch exception the member raised.
    try {
        // Here the member itself refuses, so the exception type differs from the CComError thrown
        // for bad arguments, and the code is read from m_wCode.
        invoke(folder, "Name", DISPATCH_PROPERTYPUT, {Variant::FromBstr(CString("a/b"))});
        ADD_FAILURE() << "renamed";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 123);
    }

    CComPtr<IQRVKSFFolderContents> contents = NewContents();
    invoke(contents, "Add", DISPATCH_METHOD, {Variant::FromDispatch(folder)});
    EXPECT_EQ(invoke(contents, "Count", DISPATCH_PROPERTYGET).lVal(), 1);
    // Items count from 1. Both sides are compared as IUnknown pointers, which shows that the
    // collection hands back the same object.
    EXPECT_EQ(invoke(contents, "Item", DISPATCH_PROPERTYGET, {Variant::FromI4(1)}).punkVal(),
              static_cast<IUnknown*>(folder.get()));
    EXPECT_EQ(invoke(contents, "_NewEnum", DISPATCH_PROPERTYGET).vt(), VT_UNKNOWN);
    EXPECT_EQ(invoke(contents, "SignalObject", DISPATCH_PROPERTYGET).vt(), VT_DISPATCH);
    EXPECT_EQ(invoke(contents, "Status", DISPATCH_PROPERTYGET, {Variant::FromI4(0)}).lVal(), 0);
    // Remove accepts the object itself here as well as an index.
    invoke(contents, "Remove", DISPATCH_METHOD, {Variant::FromDispatch(folder)});
    EXPECT_EQ(invoke(contents, "Count", DISPATCH_PROPERTYGET).lVal(), 0);

    CComPtr<IQRVKSFSignal> signal = NewSignal();
    // Filter 0 names the folder without starting a watch, so OwnerFolder can answer and the later
    // Suspend has no running watch to stop.
    invoke(signal, "SetNotifySignal", DISPATCH_METHOD, {Variant::FromDispatch(folder), Variant::FromI4(0)});
    EXPECT_EQ(invoke(signal, "OwnerFolder", DISPATCH_PROPERTYGET).punkVal(),
              static_cast<IUnknown*>(folder.get()));
    invoke(signal, "Suspend", DISPATCH_METHOD, {Variant::FromI4(1)});
}
