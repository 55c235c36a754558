/*
 * Turns a list of objects into the archive bytes of a drag and back, under the control of a
 * process-wide table of class bindings. Writing and reading both pick the bindings of the data
 * kind first, and a class outside that selection stops the whole operation with an exception. The
 * reader works in stages: header, allow-list, all items, end of data, and only then the binding of
 * each object to its folder. Registration must therefore come before the first read or write of a
 * class that is not built in.
 */
#include "addons/dragdrop/QRVKDDFormat.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCStringObject.h"
#include "figures/QRVKIDDrawImage.h"
#include "figures/QRVKIDDrawLine.h"
#include "figures/QRVKIDDrawRect.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr char kMagic[4] = {'Q', 'R', 'D', 'D'};
// An item is at least an empty folder string (1 byte) and a null tag (2 bytes).
constexpr uint32_t kMinItemBytes = 3;

// The mutex guards the list; callers get copies of bindings, so a later registration cannot pull
// one away from them.
struct Bindings
{
    std::mutex mutex;
    std::vector<QRVKDDClassBinding> list;
};

Bindings& bindings()
{
    // Built once on first use, which the language makes thread-safe for a local static, and never
    // deleted, so it stays usable while other statics are destroyed at exit.
    static Bindings* instance = [] {
        auto* b = new Bindings;
        for (const CRuntimeClass* figure :
             {RUNTIME_CLASS(QRVKIDDrawLine), RUNTIME_CLASS(QRVKIDDrawRect), RUNTIME_CLASS(QRVKIDDrawImage)}) {
            QRVKDDClassBinding binding;
            binding.cls = figure;
            binding.kinds = {QRVKDD_KIND_FIGURES};
            b->list.push_back(std::move(binding));
        }
        QRVKDDClassBinding folders;
        folders.cls = RUNTIME_CLASS(MCStringObject);
        folders.kinds = {QRVKDD_KIND_FOLDERS, QRVKDD_KIND_MANAGEDFOLDERS};
        // The text of a folder object is itself the path, so it serves directly as the file for
        // the shell.
        folders.fileOf = [](const CObject& object) {
            return static_cast<const MCStringObject&>(object).m_str;
        };
        b->list.push_back(std::move(folders));
        return b;
    }();
    return *instance;
}

// Works as a range test because the kinds are consecutive, 1 to 5; a new kind has to extend the
// range at its end.
bool validKind(int32_t kind)
{
    return kind >= QRVKDD_KIND_RECORDS && kind <= QRVKDD_KIND_MANAGEDFOLDERS;
}

[[noreturn]] void refuse(CArchiveException::Cause cause = CArchiveException::genericException)
{
    throw CArchiveException(cause);
}

// The bindings that may be created for a kind, copied so no lock is held while objects load.
std::vector<QRVKDDClassBinding> bindingsFor(int32_t kind)
{
    Bindings& b = bindings();
    const std::lock_guard lock(b.mutex);
    std::vector<QRVKDDClassBinding> found;
    for (const QRVKDDClassBinding& binding : b.list) {
        if (std::find(binding.kinds.begin(), binding.kinds.end(), kind) != binding.kinds.end()) {
            found.push_back(binding);
        }
    }
    return found;
}

// Compares the class pointer exactly, so an object of a derived class does not match its base's
// binding. The result points into the list passed in and is valid only as long as that list is
// unchanged.
const QRVKDDClassBinding* bindingOf(const std::vector<QRVKDDClassBinding>& list, const CRuntimeClass* cls)
{
    for (const QRVKDDClassBinding& binding : list) {
        if (binding.cls == cls) {
            return &binding;
        }
    }
    return nullptr;
}

// Reads the header; the kind, or 0 when the header is not ours.
int32_t readHeader(CArchive& ar)
{
    char magic[4] = {};
    uint16_t version = 0;
    int32_t kind = 0;
    ar.Read(magic, sizeof magic);
    ar >> version >> kind;
    // One result, 0, covers a wrong mark, another version and an unknown kind; 0 is free for this
    // because the kinds start at 1.
    if (std::memcmp(magic, kMagic, sizeof magic) != 0 || version != kQRVKDDFormatVersion ||
        !validKind(kind)) {
        return 0;
    }
    return kind;
}

} // namespace

void MfRegisterDragClass(QRVKDDClassBinding binding)
{
    if (!binding.cls || !binding.cls->IsSerializable()) {
        throw CInvalidArgException("drag class must be serialisable");
    }
    Bindings& b = bindings();
    const std::lock_guard lock(b.mutex);
    // Removing the old entry first keeps one binding per class, so registering a class twice is
    // harmless and the last call wins.
    std::erase_if(b.list, [&](const QRVKDDClassBinding& old) { return old.cls == binding.cls; });
    b.list.push_back(std::move(binding));
}

std::optional<QRVKDDClassBinding> MfFindDragClass(const CRuntimeClass* cls)
{
    Bindings& b = bindings();
    const std::lock_guard lock(b.mutex);
    for (const QRVKDDClassBinding& binding : b.list) {
        if (binding.cls == cls) {
            return binding;
        }
    }
    return std::nullopt;
}

QByteArray MfWriteDragData(int32_t kind, const std::vector<const CObject*>& objects)
{
    if (!validKind(kind)) {
        refuse(CArchiveException::badIndex);
    }
    const std::vector<QRVKDDClassBinding> allowed = bindingsFor(kind);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.Write(kMagic, sizeof kMagic);
        ar << kQRVKDDFormatVersion << kind;
        ar.WriteCount(static_cast<uint32_t>(objects.size()));
        for (const CObject* object : objects) {
            // A null object and a class not registered for this kind end up in the same refusal. A
            // keyword offered as kind 1, for instance, stops here, before its folder is asked for.
            const QRVKDDClassBinding* binding =
                object ? bindingOf(allowed, object->GetRuntimeClass()) : nullptr;
            if (!binding) {
                refuse(CArchiveException::badClass);
            }
            // The folder goes before its object, and an empty string is written when there is
            // none, so the reader can take both in a fixed order.
            ar << (binding->folderOf ? binding->folderOf(*object) : CString());
            ar.WriteObject(object);
        }
        // The archive buffers its output, so it must be closed before the length is taken below.
        ar.Close();
    }
    const auto length = static_cast<qsizetype>(file.GetLength());
    // Detach hands the buffer over to this function; QByteArray makes its own copy, so the buffer
    // has to be freed here.
    uint8_t* bytes = file.Detach();
    QByteArray data(reinterpret_cast<const char*>(bytes), length);
    std::free(bytes);
    return data;
}

// Looks at the header only: a kind other than 0 does not promise that the items behind it can be
// read.
int32_t MfPeekDragKind(const QByteArray& data)
{
    CMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(data.constData())),
                  static_cast<uint32_t>(data.size()));
    try {
        CArchive ar(&file, CArchive::load);
        return readHeader(ar);
    } catch (const CException&) {
        return 0;
    }
}

std::vector<std::unique_ptr<CObject>> MfReadDragData(const QByteArray& data, int32_t* kindOut)
{
    // The memory file takes a 32-bit length, so a larger size would be cut short by the cast
    // below.
    if (data.size() > static_cast<qsizetype>(UINT32_MAX)) {
        refuse();
    }
    // The archive only reads the buffer; it never writes through the pointer.
    CMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(data.constData())),
                  static_cast<uint32_t>(data.size()));
    CArchive ar(&file, CArchive::load);
    const int32_t kind = readHeader(ar);
    if (kind == 0) {
        refuse(CArchiveException::badSchema);
    }
    const std::vector<QRVKDDClassBinding> allowed = bindingsFor(kind);
    std::vector<const CRuntimeClass*> classes;
    // The inner classes join the same allow-list because the archive meets them while it loads the
    // outer object.
    for (const QRVKDDClassBinding& binding : allowed) {
        classes.push_back(binding.cls);
        classes.insert(classes.end(), binding.innerClasses.begin(), binding.innerClasses.end());
    }
    ar.SetAllowedClasses(classes);

    std::vector<std::unique_ptr<CObject>> objects;
    const uint32_t count = ar.ReadCount(kMinItemBytes);
    objects.reserve(count);
    std::vector<CString> folders;
    for (uint32_t i = 0; i < count; ++i) {
        CString folder;
        ar >> folder;
        bool created = false;
        CObject* object = ar.ReadObject(RUNTIME_CLASS(CObject), created);
        // An object that was not created here is a reference to one read earlier. Taking it would
        // put one pointer into two unique_ptrs and delete it twice.
        if (!object || !created) {
            refuse(CArchiveException::badIndex);
        }
        objects.emplace_back(object);
        folders.push_back(std::move(folder));
    }
    if (ar.Remaining() != 0) {
        refuse();
    }
    // Binding waits until every item is read and no bytes are left, so data damaged near its end
    // never touches a directory space.
    for (size_t i = 0; i < objects.size(); ++i) {
        // The allow-list let only these classes through, so each one has its binding.
        const QRVKDDClassBinding* binding = bindingOf(allowed, objects[i]->GetRuntimeClass());
        // An inner class, such as a tag from a record's cache, passes the allow-list as well but
        // has no binding for the kind; this test keeps it from standing as an item of its own.
        if (!binding) {
            refuse(CArchiveException::badClass);
        }
        if (binding->bind && !binding->bind(*objects[i], folders[i])) {
            throw MCException_UserError("The folder of the dropped data cannot be opened: " + folders[i]);
        }
    }
    // Set only on success; after an exception the caller's variable still has its old value.
    if (kindOut) {
        *kindOut = kind;
    }
    return objects;
}
