/*
 * Finds COM classes by class id or ProgID and creates their objects and control windows through
 * factories. A class comes from a factory added in this process or from a plugin in the program
 * folder, whose metadata is scanned once and whose code is loaded when one of its classes is first
 * created. Creation looks up the entry and its factory under the mutex, then calls the factory
 * after the lock is released. RegisterServer and UnregisterServer keep a separate registry file
 * under a lock on the folder; lookups here go by the scanned metadata and do not read that file.
 */
#include "platform/com/ComClassRegistry.h"

#include "platform/win/PosixFile.h"
#include "platform/win/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPluginLoader>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <unistd.h>

// The critical threshold keeps this category's warnings about malformed or duplicate classes
// silent unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcComRegistry, "qrvk.com.registry", QtCriticalMsg)

namespace {

constexpr const char* kRegistryFileName = "QRVKRegistry.ini";

// Used only to write the registry file; the scan for classes drops it, though a malformed type
// library still makes the whole plugin's metadata invalid.
struct TypeLibInfo
{
    CString libid;
    CString version;
    CString locale;
    CString name;
    CString help;
};

struct PluginMetadata
{
    std::vector<ComClassInfo> classes;
    std::vector<TypeLibInfo> typelibs;
};

// Texts from metadata end up as lines of the registry file: nothing may start a line of its own.
bool isPlainText(const CString& text)
{
    // The view is built with the explicit length, so a NUL inside the text is seen and does not
    // end the check early.
    for (const char c : std::string_view(text.GetString(), static_cast<size_t>(text.GetLength()))) {
        if (c == '\n' || c == '\r' || c == '\0') {
            return false;
        }
    }
    return true;
}

// Refuses the characters that would break a section header or the key side of a key=value line.
// Empty text passes, since a class may have no ProgID; callers that need one check for it. The
// cast to unsigned char keeps bytes above 0x7F, as in UTF-8 text, from comparing as negative and
// being refused as control characters.
bool isProgId(const CString& text)
{
    for (const char c : std::string_view(text.GetString(), static_cast<size_t>(text.GetLength()))) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '=' || c == '[' || c == ']' || c == ';' ||
            c == 0x7F) {
            return false;
        }
    }
    return true;
}

// A key must not be empty, because readRegistry ignores a line that starts with '='.
bool isValueKey(const CString& key)
{
    return !key.IsEmpty() && isProgId(key);
}

// The ProgID without its version that a class may declare beside its own ("VersionIndependentProgID"
// among its values); hosts may create the class by either.
CString versionIndependentProgId(const ComClassInfo& info)
{
    for (const auto& [key, value] : info.values) {
        if (key == "VersionIndependentProgID" && isProgId(value)) {
            return value;
        }
    }
    return CString();
}

// A missing member or one that is not a string gives empty text. For a class id or a kind that
// makes the class malformed; for a name or a ProgID it is accepted.
CString jsonText(const QJsonObject& object, const char* key)
{
    return CString::FromQString(object.value(QLatin1String(key)).toString());
}

// The match is exact and case-sensitive; any other text makes parseMetadata refuse the whole
// plugin.
std::optional<ComClassKind> kindFromText(const CString& text)
{
    if (text == "object") {
        return ComClassKind::Object;
    }
    if (text == "control") {
        return ComClassKind::Control;
    }
    if (text == "page") {
        return ComClassKind::Page;
    }
    return std::nullopt;
}

const char* kindText(ComClassKind kind)
{
    switch (kind) {
    case ComClassKind::Object:
        return "object";
    case ComClassKind::Control:
        return "control";
    case ComClassKind::Page:
        return "page";
    }
    return "object";
}

// The plugin's classes and type libraries, or none when anything in them is malformed.
std::optional<PluginMetadata> parseMetadata(const QJsonObject& metadata, const CString& library)
{
    PluginMetadata parsed;
    const QJsonValue classes = metadata.value(QLatin1String("classes"));
    // At least one class is required, while "typelibs" further down may be missing: toArray then
    // gives an empty array and its loop does not run.
    if (!classes.isArray() || classes.toArray().isEmpty()) {
        return std::nullopt;
    }
    for (const QJsonValue& value : classes.toArray()) {
        const QJsonObject object = value.toObject();
        ComClassInfo info;
        // Stored in canonical upper case, so that later lookups and duplicate checks can compare
        // class ids with plain ==. An array element that is not an object has no clsid and fails
        // here too.
        const std::optional<CString> clsid = MfCanonicalClsid(jsonText(object, "clsid"));
        const std::optional<ComClassKind> kind = kindFromText(jsonText(object, "kind"));
        if (!clsid || !kind) {
            return std::nullopt;
        }
        info.clsid = *clsid;
        info.kind = *kind;
        info.progId = jsonText(object, "progid");
        info.name = jsonText(object, "name");
        info.library = library;
        if (!isProgId(info.progId) || !isPlainText(info.name)) {
            return std::nullopt;
        }
        const QJsonObject values = object.value(QLatin1String("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const CString key = CString::FromQString(it.key());
            // A value that is not a JSON string, such as the number 5, is stored as empty text and
            // not refused.
            const CString text = CString::FromQString(it.value().toString());
            if (!isValueKey(key) || !isPlainText(text)) {
                return std::nullopt;
            }
            info.values.emplace_back(key, text);
        }
        std::sort(info.values.begin(), info.values.end());
        parsed.classes.push_back(std::move(info));
    }
    for (const QJsonValue& value : metadata.value(QLatin1String("typelibs")).toArray()) {
        const QJsonObject object = value.toObject();
        const std::optional<CString> libid = MfCanonicalClsid(jsonText(object, "libid"));
        TypeLibInfo lib{libid.value_or(CString()), jsonText(object, "version"), jsonText(object, "locale"),
                        jsonText(object, "name"), jsonText(object, "help")};
        if (!libid || !isProgId(lib.version) || !isProgId(lib.locale) || !isPlainText(lib.name) ||
            !isPlainText(lib.help)) {
            return std::nullopt;
        }
        parsed.typelibs.push_back(std::move(lib));
    }
    return parsed;
}

// A leading brace means the caller gave a class id, which lets findEntry refuse a damaged one
// without trying it as a ProgID.
bool isClsidText(const CString& text)
{
    return text.GetLength() > 0 && text[0] == '{';
}

// The registry file: sections of key=value lines, both sorted, so its bytes follow from its content.
using RegistrySections = std::map<std::string, std::map<std::string, std::string>>;

// A file that cannot be opened reads as no sections, so the first registration starts from an
// empty map.
RegistrySections readRegistry(const CString& path)
{
    RegistrySections sections;
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly)) {
        return sections;
    }
    std::map<std::string, std::string>* current = nullptr;
    while (!file.atEnd()) {
        std::string line = file.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        // Repeated headers continue the same section, and "[]" is too short to be one. Lines ahead
        // of the first header, such as the comment renderRegistry writes, are skipped. A line
        // splits at its first '=', so "Name=a=b" gives the key "Name" and the value "a=b". The
        // pointer to the current section stays valid because inserting into a std::map does not
        // move its elements.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            current = &sections[line.substr(1, line.size() - 2)];
        } else if (const size_t eq = line.find('='); current && eq != std::string::npos && eq > 0) {
            (*current)[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return sections;
}

std::string renderRegistry(const RegistrySections& sections)
{
    std::string text = "; The classes of the plugins registered in this program folder.\n";
    for (const auto& [name, keys] : sections) {
        text += "\n[" + name + "]\n";
        for (const auto& [key, value] : keys) {
            text += key + "=" + value + "\n";
        }
    }
    return text;
}

// Removes every section the plugin file wrote, and the ProgIDs that named its classes.
void removePluginSections(RegistrySections& sections, const std::string& library)
{
    // Two passes are needed: ProgID sections carry no InprocServer key and can be tied to the
    // plugin only through the class ids collected in the first pass.
    std::vector<std::string> clsids;
    for (auto it = sections.begin(); it != sections.end();) {
        const auto server = it->second.find("InprocServer");
        if (server != it->second.end() && server->second == library) {
            if (it->first.rfind("CLSID/", 0) == 0) {
                // Cuts off "CLSID/", six characters, leaving the braced id that ProgID sections
                // hold as their CLSID value.
                clsids.push_back(it->first.substr(6));
            }
            it = sections.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = sections.begin(); it != sections.end();) {
        const auto clsid = it->second.find("CLSID");
        // The stored class id decides, so a ProgID that now points to another plugin's class
        // survives the removal.
        if (it->first.rfind("ProgID/", 0) == 0 && clsid != it->second.end() &&
            std::find(clsids.begin(), clsids.end(), clsid->second) != clsids.end()) {
            it = sections.erase(it);
        } else {
            ++it;
        }
    }
}

// Holds the program folder's registration lock (flock on the folder itself) for its scope.
class FolderLock
{
public:
    // flock belongs to the open file, which a child process would share through an inherited
    // descriptor; O_CLOEXEC closes it on exec, so a started program cannot keep the lock.
    explicit FolderLock(const CString& folder) : m_fd(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0) {
            // A signal can interrupt the wait with EINTR, in which case the lock is not held yet
            // and has to be asked for again.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time and end the lock before the first
    // holder's scope is over.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// The name is appended to the program folder and written as an InprocServer value, so it must
// neither lead out of that folder nor break a line: "../x.so" fails on its slash.
bool pluginFileNameIsPlain(const CString& name)
{
    return !name.IsEmpty() && name.Find('/') < 0 && name != "." && name != ".." && isPlainText(name);
}

std::optional<PluginMetadata> readPluginFile(const CString& path, const CString& library)
{
    // Reading metaData does not load the library, so a scan runs no plugin code. A file without
    // plugin metadata gives an empty object, fails the IID check and is passed over without a
    // warning.
    QPluginLoader loader(path.ToQString());
    const QJsonObject data = loader.metaData();
    if (data.value(QLatin1String("IID")).toString() != QLatin1String(QRVK_COM_FACTORY_IID)) {
        return std::nullopt;
    }
    std::optional<PluginMetadata> parsed =
        parseMetadata(data.value(QLatin1String("MetaData")).toObject(), library);
    if (!parsed) {
        qCWarning(lcComRegistry) << "malformed class metadata in" << path.ToQString();
    }
    return parsed;
}

} // namespace

std::optional<CString> MfCanonicalClsid(const CString& text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    static constexpr int kDashes[] = {9, 14, 19, 24};
    // 38 characters are two braces, 32 hex digits and four dashes. The length is checked first, so
    // the fixed indexes below stay inside the text; the dashes sit at 9, 14, 19 and 24 counted
    // from the opening brace at 0.
    if (text.GetLength() != 38 || text[0] != '{' || text[37] != '}') {
        return std::nullopt;
    }
    std::string canonical(text.GetString(), 38);
    for (int i = 1; i < 37; ++i) {
        const char c = canonical[static_cast<size_t>(i)];
        if (std::find(std::begin(kDashes), std::end(kDashes), i) != std::end(kDashes)) {
            if (c != '-') {
                return std::nullopt;
            }
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        } else {
            // Only digits are changed, so two spellings of one id that differ in letter case give
            // the same text.
            canonical[static_cast<size_t>(i)] =
                static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return CString(std::move(canonical));
}

ComClassRegistry::~ComClassRegistry()
{
    // The factories go; their libraries stay mapped until the process ends.
    for (const Loaded& loaded : m_loaded) {
        delete loaded.loader->instance();
    }
}

ComClassRegistry& ComClassRegistry::Instance()
{
    // Built on first use, which the language makes safe between threads, and destroyed at process
    // exit.
    static ComClassRegistry registry;
    return registry;
}

CString ComClassRegistry::RegistryFilePath()
{
    return MfGetProgramFolder() + kRegistryFileName;
}

void ComClassRegistry::Rescan()
{
    const std::lock_guard lock(m_mutex);
    // Only marks the scan as stale; the next lookup does the work. Plugins already loaded stay in
    // m_loaded and keep serving the factory they gave.
    m_scanned = false;
}

// Call with m_mutex held. The result is kept until Rescan or until the program folder changes, so
// a plugin file added meanwhile is not noticed before then.
void ComClassRegistry::scanIfNeeded()
{
    const CString folder = MfGetProgramFolder();
    if (m_scanned && folder == m_scannedFolder) {
        return;
    }
    m_scanned = true;
    m_scannedFolder = folder;
    m_pluginEntries.clear();
    for (const FindFileEntry& file : MfFindFiles(folder + "*.so")) {
        if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        }
        const CString path = folder + file.name;
        const std::optional<PluginMetadata> metadata = readPluginFile(path, file.name);
        if (!metadata) {
            continue;
        }
        for (const ComClassInfo& info : metadata->classes) {
            const bool taken = std::any_of(m_pluginEntries.begin(), m_pluginEntries.end(),
                                           [&](const Entry& e) { return e.info.clsid == info.clsid; });
            // The first plugin found keeps a class id, in the order MfFindFiles lists the files;
            // the later plugin's other classes are still added.
            if (taken) {
                qCWarning(lcComRegistry) << "class" << info.clsid.ToQString() << "of" << path.ToQString()
                                         << "is served by an earlier plugin";
                continue;
            }
            m_pluginEntries.push_back(Entry{info, nullptr, path});
        }
    }
}

// Call with m_mutex held and use the result only while holding it: the pointer leads into vectors
// that a rescan, AddFactory or RemoveFactory may change.
const ComClassRegistry::Entry* ComClassRegistry::findEntry(const CString& clsidOrProgId)
{
    scanIfNeeded();
    const std::optional<CString> clsid = MfCanonicalClsid(clsidOrProgId);
    if (isClsidText(clsidOrProgId) && !clsid) {
        return nullptr;
    }
    const auto matches = [&](const Entry& entry) {
        if (clsid) {
            return entry.info.clsid == *clsid;
        }
        // The check for an empty ProgID matters when the caller passes empty text, which would
        // otherwise match the first class that has none.
        if (!entry.info.progId.IsEmpty() && entry.info.progId.CompareNoCase(clsidOrProgId) == 0) {
            return true;
        }
        const CString independent = versionIndependentProgId(entry.info);
        return !independent.IsEmpty() && independent.CompareNoCase(clsidOrProgId) == 0;
    };
    // Factories added in this process come before plugins, and the latest added comes first. One
    // can therefore stand in for a plugin's class, and RemoveFactory brings the plugin's own class
    // back into view.
    for (auto it = m_inProcess.rbegin(); it != m_inProcess.rend(); ++it) {
        for (const Entry& entry : it->second) {
            if (matches(entry)) {
                return &entry;
            }
        }
    }
    for (const Entry& entry : m_pluginEntries) {
        if (matches(entry)) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<ComClassInfo> ComClassRegistry::Find(const CString& clsidOrProgId)
{
    const std::lock_guard lock(m_mutex);
    if (const Entry* entry = findEntry(clsidOrProgId)) {
        // Copied while the lock is held, because the entry itself may go once it is released.
        return entry->info;
    }
    return std::nullopt;
}

std::vector<ComClassInfo> ComClassRegistry::Classes()
{
    const std::lock_guard lock(m_mutex);
    scanIfNeeded();
    std::vector<ComClassInfo> classes;
    // Walks the entries in the same order as findEntry and keeps the first of each class id, so
    // the list shows the entry that a lookup by that id would give.
    const auto add = [&](const Entry& entry) {
        const bool known = std::any_of(classes.begin(), classes.end(),
                                       [&](const ComClassInfo& c) { return c.clsid == entry.info.clsid; });
        if (!known) {
            classes.push_back(entry.info);
        }
    };
    for (auto it = m_inProcess.rbegin(); it != m_inProcess.rend(); ++it) {
        std::for_each(it->second.begin(), it->second.end(), add);
    }
    std::for_each(m_pluginEntries.begin(), m_pluginEntries.end(), add);
    std::sort(classes.begin(), classes.end(),
              [](const ComClassInfo& a, const ComClassInfo& b) { return a.clsid < b.clsid; });
    return classes;
}

// Gives the entry's own factory when it was added in this process, else that of its plugin,
// loading the plugin on first use. makerOf calls this with m_mutex already held, so the lock below
// is a second one by the same thread, which only a recursive mutex allows.
IComClassFactory* ComClassRegistry::factoryOf(const Entry& entry)
{
    if (entry.factory) {
        return entry.factory.get();
    }
    const std::lock_guard lock(m_mutex);
    for (const Loaded& loaded : m_loaded) {
        // Matched by file name, so a plugin that declares several classes is loaded once and its
        // one factory serves them all.
        if (loaded.library == entry.info.library) {
            return loaded.factory;
        }
    }
    // A plugin stays loaded for the rest of the process: objects and code it handed out may still
    // be in use.
    auto loader = std::make_unique<QPluginLoader>(entry.path.ToQString());
    // instance() loads the library and creates its root object. The result is null when loading
    // fails and also when the root object does not implement IComClassFactory. Nothing is recorded
    // in either case, so the next creation tries again.
    auto* factory = qobject_cast<IComClassFactory*>(loader->instance());
    if (!factory) {
        throw CComError(CO_E_ERRORINDLL, "The plugin " + entry.info.library + " cannot be loaded: " +
                                             CString::FromQString(loader->errorString()));
    }
    m_loaded.push_back(Loaded{entry.info.library, std::move(loader), factory});
    return factory;
}

namespace {

[[noreturn]] void raiseNotRegistered(const CString& clsidOrProgId)
{
    throw CComError(REGDB_E_CLASSNOTREG, "Class not registered: " + clsidOrProgId);
}

} // namespace

ComClassRegistry::Maker ComClassRegistry::makerOf(const CString& clsidOrProgId, bool control)
{
    const std::lock_guard lock(m_mutex);
    const Entry* entry = findEntry(clsidOrProgId);
    // Refuses a class of the wrong sort: with control false only Object passes, with control true
    // both Control and Page pass. Asking CreateControl for an Object gives true == true and raises
    // the same error as an unknown class.
    if (!entry || (entry->info.kind == ComClassKind::Object) == control) {
        raiseNotRegistered(clsidOrProgId);
    }
    // The copied shared pointer keeps an in-process factory alive through the creation even if
    // another thread calls RemoveFactory meanwhile. For a plugin it is empty, and the raw pointer
    // stays good because m_loaded is kept until the registry is destroyed.
    return Maker{entry->info.clsid, entry->factory, factoryOf(*entry)};
}

IUnknown* ComClassRegistry::CreateObject(const CString& clsidOrProgId)
{
    const Maker maker = makerOf(clsidOrProgId, false);
    // Runs without the registry's lock, so the factory may itself create objects through the
    // registry. It gets the canonical class id even when the caller asked by ProgID.
    IUnknown* object = maker.factory->CreateObject(maker.clsid);
    if (!object) {
        raiseNotRegistered(clsidOrProgId);
    }
    return object;
}

IComControl* ComClassRegistry::CreateControl(const CString& clsidOrProgId, QWidget* parent)
{
    const Maker maker = makerOf(clsidOrProgId, true);
    IComControl* control = maker.factory->CreateControl(maker.clsid, parent);
    if (!control) {
        raiseNotRegistered(clsidOrProgId);
    }
    return control;
}

int ComClassRegistry::AddFactory(const QJsonObject& metadata, std::shared_ptr<IComClassFactory> factory)
{
    // In-process classes have no plugin file, hence the empty library name. Malformed metadata or
    // a null factory throws before anything is registered.
    const std::optional<PluginMetadata> parsed = parseMetadata(metadata, CString());
    if (!parsed || !factory) {
        throw CInvalidArgException("malformed class metadata");
    }
    std::vector<Entry> entries;
    for (const ComClassInfo& info : parsed->classes) {
        entries.push_back(Entry{info, factory, CString()});
    }
    const std::lock_guard lock(m_mutex);
    // The token stands for all classes of this call together; RemoveFactory takes them out as one,
    // and an unknown token removes nothing.
    const int token = m_nextToken++;
    m_inProcess.emplace_back(token, std::move(entries));
    return token;
}

void ComClassRegistry::RemoveFactory(int token)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_inProcess, [token](const auto& registration) { return registration.first == token; });
}

HRESULT ComClassRegistry::RegisterServer(const CString& pluginFileName)
{
    if (!pluginFileNameIsPlain(pluginFileName)) {
        return SELFREG_E_CLASS;
    }
    const CString folder = MfGetProgramFolder();
    const CString path = folder + pluginFileName;
    // Reads the metadata here and not through readPluginFile, because a failure has to be traced
    // to the classes or to the type libraries.
    QPluginLoader loader(path.ToQString());
    const QJsonObject data = loader.metaData();
    if (data.value(QLatin1String("IID")).toString() != QLatin1String(QRVK_COM_FACTORY_IID)) {
        return SELFREG_E_CLASS;
    }
    const QJsonObject metadata = data.value(QLatin1String("MetaData")).toObject();
    const std::optional<PluginMetadata> parsed = parseMetadata(metadata, pluginFileName);
    if (!parsed) {
        // Tell a bad type library from a bad class, as the two results do.
        QJsonObject classesOnly = metadata;
        classesOnly.remove(QLatin1String("typelibs"));
        // Parses again without the type libraries: if that succeeds, the classes are good and a
        // type library was at fault, for instance one with a malformed libid.
        return parseMetadata(classesOnly, pluginFileName) ? SELFREG_E_TYPELIB : SELFREG_E_CLASS;
    }

    // Held from reading the file to replacing it. Without it, two processes registering at once
    // could both start from the same content, and the later write would drop the other's sections.
    const FolderLock lock(folder);
    RegistrySections sections = readRegistry(folder + kRegistryFileName);
    const std::string library = pluginFileName.GetString();
    // The plugin's old sections go first, so classes it declared at an earlier registration but no
    // longer declares do not linger.
    removePluginSections(sections, library);
    for (const TypeLibInfo& lib : parsed->typelibs) {
        auto& keys = sections["TypeLib/" + std::string(lib.libid.GetString())];
        keys["InprocServer"] = library;
        keys["Name"] = lib.name.GetString();
        keys["Help"] = lib.help.GetString();
        keys["Version"] = lib.version.GetString();
        keys["Locale"] = lib.locale.GetString();
    }
    for (const ComClassInfo& info : parsed->classes) {
        auto& keys = sections["CLSID/" + std::string(info.clsid.GetString())];
        // Another plugin may have registered this class id before; clearing hands the section over
        // whole, with none of that plugin's values left in it.
        keys.clear();
        for (const auto& [key, value] : info.values) {
            keys[key.GetString()] = value.GetString();
        }
        // Written after the plugin's own values, so a value with one of these names cannot
        // displace them. removePluginSections depends on InprocServer to find the section again.
        keys["InprocServer"] = library;
        keys["Kind"] = kindText(info.kind);
        keys["Name"] = info.name.GetString();
        if (!info.progId.IsEmpty()) {
            keys["ProgID"] = info.progId.GetString();
            sections["ProgID/" + std::string(info.progId.GetString())] = {{"CLSID", info.clsid.GetString()}};
        }
        // A class with the ProgID "Scan.View.2" and the version-independent "Scan.View" gets a
        // second section, [ProgID/Scan.View], holding the same CLSID and CurVer=Scan.View.2.
        if (const CString independent = versionIndependentProgId(info); !independent.IsEmpty()) {
            sections["ProgID/" + std::string(independent.GetString())] = {{"CLSID", info.clsid.GetString()},
                                                                         {"CurVer", info.progId.GetString()}};
        }
    }
    const CString file = folder + kRegistryFileName;
    return MfWriteFileReplacing(file, renderRegistry(sections)) == 0 ? S_OK : SELFREG_E_CLASS;
}

// Goes by the file name alone and does not open the plugin, so a plugin whose file is already gone
// can still be unregistered.
HRESULT ComClassRegistry::UnregisterServer(const CString& pluginFileName)
{
    if (!pluginFileNameIsPlain(pluginFileName)) {
        return SELFREG_E_CLASS;
    }
    const CString folder = MfGetProgramFolder();
    const FolderLock lock(folder);
    const CString file = folder + kRegistryFileName;
    RegistrySections sections = readRegistry(file);
    const size_t before = sections.size();
    removePluginSections(sections, pluginFileName.GetString());
    // Removal only takes sections out, so an unchanged count means the plugin had none. That is a
    // success, and the file is left untouched.
    if (sections.size() == before) {
        return S_OK;
    }
    return MfWriteFileReplacing(file, renderRegistry(sections)) == 0 ? S_OK : SELFREG_E_CLASS;
}

// Reports failure by throwing, as CreateObject does, and does not return null for an unknown
// class.
IUnknown* MfCoCreateInstance(const CString& clsidOrProgId)
{
    return ComClassRegistry::Instance().CreateObject(clsidOrProgId);
}
