// The process-wide class-id registry: creates COM objects and controls by class id or ProgID from
// the plugins in the program folder, and registers plugins into the registry file there.
//
// A plugin declares its classes
//   - as a CMake MODULE library in the program folder (qrvk_plugin() in cmake/Qrvk.cmake), whose root
//     object derives from QObject and IComClassFactory:
//         class MyFactory : public QObject, public IComClassFactory
//         {
//             Q_OBJECT
//             Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "MyPlugin.json")
//             Q_INTERFACES(IComClassFactory)
//         public:
//             IUnknown* CreateObject(const CString& clsid) override;                 // plain classes
//             IComControl* CreateControl(const CString& clsid, QWidget* parent) override; // windows
//         };
//   - with its metadata file naming every class:
//         { "classes": [ { "clsid": "{350FF832-3372-452D-940F-87BB741A67A0}",
//                          "progid": "QRVKOXIV.QRVKOXIVImageView.1",
//                          "name": "Lumivane Tressory Image View Control",
//                          "kind": "control",                 // "object", "control" or "page"
//                          "values": { "MiscStatus": "131473" } } ],   // optional registry values
//     A class's "VersionIndependentProgID" value is a second ProgID it is created by.
//           "typelibs": [ { "libid": "{...}", "version": "1.0", "name": "...", "help": "..." } ] }
//     A plugin whose metadata is malformed (a class id not of the form {8-4-4-4-12}, a ProgID with
//     blanks, "=", "[" or "]", a text with a line break) is left out, and its registration fails.
//
// A host creates one
//     IFolder* folder = MfCreateInstance<IFolder>("QRVKSF.QRVKSFFolder.1");    // or "{...}"
//     IQRVKOXIV* view = MfCreateControl<IQRVKOXIV>(CLSID_QRVKOXIV, parentWidget);  // ComControls.h
//     layout->addWidget(view->GetWidget());
// The plain object comes with one reference for the caller; the control belongs to its parent.
// An unknown class raises CComError(REGDB_E_CLASSNOTREG), a plugin that does not load
// CComError(CO_E_ERRORINDLL), a class without the asked interface CComError(E_NOINTERFACE).
//
// The plugins are found by reading the metadata of every "*.so" file in the program folder (without
// loading it); a plugin is loaded when one of its classes is first created and stays loaded. A plugin
// file name is loaded once per process: the same name met in another program folder (tests build
// several) is served by the copy already loaded. Classes registered in process (stand-ins in tests,
// AddFactory) come before the plugins'. When two plugins declare one class id, the file whose name
// sorts first serves it.
//
// Registering a plugin writes its classes, ProgIDs and type libraries into "QRVKRegistry.ini" in
// the program folder (sections and keys sorted, so registering twice gives the same bytes);
// unregistering removes them. Creation does not need it: it is the record of what is installed.
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/mfc/CException.h"

#include <QJsonObject>

class QPluginLoader;

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

enum class ComClassKind
{
    Object,
    Control,
    Page
};

struct ComClassInfo
{
    CString clsid;  // upper-case, with braces
    CString progId; // may be empty
    CString name;
    ComClassKind kind = ComClassKind::Object;
    // Further values the registry file records for the class, sorted by key.
    std::vector<std::pair<CString, CString>> values;
    // The plugin file name in the program folder; empty for classes registered in process.
    CString library;
};

class ComClassRegistry
{
public:
    static ComClassRegistry& Instance();

    // The class of a class id ("{...}", any letter case) or ProgID (ASCII case ignored); none when
    // no plugin of the program folder and no in-process registration declares it.
    std::optional<ComClassInfo> Find(const CString& clsidOrProgId);
    // Every class known now, sorted by class id.
    std::vector<ComClassInfo> Classes();

    // A new plain object of the class, with one reference for the caller.
    IUnknown* CreateObject(const CString& clsidOrProgId);
    // A new control or property page window of the class, a child of parent.
    IComControl* CreateControl(const CString& clsidOrProgId, QWidget* parent);

    // Writes the classes of the plugin file (a name in the program folder) into the registry file:
    // S_OK; SELFREG_E_CLASS when the file declares no valid class or the registry file cannot be
    // written; SELFREG_E_TYPELIB when a type library entry is malformed.
    HRESULT RegisterServer(const CString& pluginFileName);
    // Removes what RegisterServer wrote for the plugin file; the same results.
    HRESULT UnregisterServer(const CString& pluginFileName);
    // The registry file of the current program folder.
    static CString RegistryFilePath();

    // Reads the program folder again at the next lookup (after plugins were added or removed; a
    // changed program folder is noticed without it).
    void Rescan();

    // Registers the classes of metadata (the form of a plugin's metadata file) in process, served by
    // factory, ahead of every plugin; the token removes them again. Raises CInvalidArgException on
    // malformed metadata.
    int AddFactory(const QJsonObject& metadata, std::shared_ptr<IComClassFactory> factory);
    void RemoveFactory(int token);

private:
    struct Entry
    {
        ComClassInfo info;
        std::shared_ptr<IComClassFactory> factory; // in-process registrations
        CString path;                              // plugin file, for plugins
    };

    ComClassRegistry() = default;
    ~ComClassRegistry();
    // What a creation needs of an entry, taken under the lock: an in-process factory is held while
    // it makes the object, as a removal may come meanwhile.
    struct Maker
    {
        CString clsid;
        std::shared_ptr<IComClassFactory> held;
        IComClassFactory* factory;
    };

    void scanIfNeeded();
    // The entry of a class; m_mutex must be held while it is used.
    const Entry* findEntry(const CString& clsidOrProgId);
    IComClassFactory* factoryOf(const Entry& entry);
    // The maker of an object (control false) or a control; raises when the class is not one.
    Maker makerOf(const CString& clsidOrProgId, bool control);

    std::recursive_mutex m_mutex;
    bool m_scanned = false;
    CString m_scannedFolder;
    std::vector<Entry> m_pluginEntries;
    std::vector<std::pair<int, std::vector<Entry>>> m_inProcess;
    int m_nextToken = 1;
    struct Loaded
    {
        CString library;
        std::unique_ptr<QPluginLoader> loader;
        IComClassFactory* factory;
    };
    // Loaded plugins by file name; never unloaded.
    std::vector<Loaded> m_loaded;
};

// The canonical form of a class id text, or none when it is not of the form {8-4-4-4-12} in hex.
std::optional<CString> MfCanonicalClsid(const CString& text);

IUnknown* MfCoCreateInstance(const CString& clsidOrProgId);
// A new plain object of the class as interface I (one reference for the caller).
template <class I> I* MfCreateInstance(const CString& clsidOrProgId)
{
    IUnknown* object = ComClassRegistry::Instance().CreateObject(clsidOrProgId);
    if (I* typed = dynamic_cast<I*>(object)) {
        return typed;
    }
    object->Release();
    throw CComError(E_NOINTERFACE, "No such interface supported");
}
