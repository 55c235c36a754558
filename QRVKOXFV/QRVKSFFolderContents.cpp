/*
 * Keeps an ordered list of folder objects and runs clipboard, paste, move, copy and delete
 * commands on them as one batch. Create sets the window and the owner folder, and paste needs that
 * owner as its target. Action picks the command; paste replaces the list with folders bound to the
 * pasted paths and then goes through fileOperation, which the move, replicate and delete commands
 * enter directly. fileOperation links elements to where they ended and leaves its verdict in
 * m_status for get_Status. One mutex guards this state; lists and pointers are copied under it so
 * that folder methods run unlocked.
 */
#include "QRVKOXFV/QRVKSFFolderContents.h"

#include "QRVKOXFV/QRVKOXFVModule.h"
#include "QRVKOXFV/QRVKSFEnumVariant.h"
#include "QRVKOXFV/QRVKSFFolder.h"
#include "QRVKOXFV/QRVKSFNamespace.h"
#include "QRVKOXFV/QRVKSFObjects.h"

#include "COMDLL/MCLookScope.h"
#include "COMDLL/MfFile.h"
#include "platform/com/ByReference.h"
#include "platform/com/DispatchGuard.h"
#include "platform/com/TaskMemory.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ShellFileDrop.h"

#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

constexpr uint16_t kOutOfMemoryCode = 7;

// An index variant as a 32-bit integer, converted as the automation rules convert: integers in
// range, doubles rounded half to even, booleans, decimal texts; empty is 0.
std::optional<int32_t> toInt32(const Variant& value)
{
    // One range check serves doubles, unsigned and 64-bit values: 4294967295 is refused instead of
    // wrapping to -1. NaN has to be ruled out before the call, since it compares false with both
    // bounds and would reach the cast.
    auto inRange = [](long double v) -> std::optional<int32_t> {
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(v);
    };
    switch (value.vt()) {
    case VT_EMPTY:
        return 0;
    case VT_I2:
        return value.iVal();
    case VT_I4:
        return value.lVal();
    case VT_UI1:
        return value.bVal();
    case VT_UI2:
        return value.uiVal();
    case VT_UI4:
        return inRange(value.ulVal());
    case VT_BOOL:
        // Automation's true is -1, so as a position it lies below 1 and Remove refuses it, as it
        // does the 0 of an empty variant.
        return value.boolVal() ? -1 : 0;
    case VT_R8:
        // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        return std::isfinite(value.dblVal()) ? inRange(std::nearbyint(value.dblVal())) : std::nullopt;
    case VT_BSTR: {
        CString text = value.bstrVal();
        text.Trim();
        if (text.IsEmpty()) {
            return std::nullopt;
        }
        char* end = nullptr;
        const long long parsed = std::strtoll(text.GetString(), &end, 10);
        // Parsing must reach the end of the text: "12" gives 12, while "12.5" stops at the point
        // and is refused. A number too long for 64 bits comes back clamped to the long long
        // limits, which inRange then turns down.
        if (*end != '\0') {
            return std::nullopt;
        }
        return inRange(parsed);
    }
    default:
        return std::nullopt;
    }
}

// Folder objects bound to paths as BindByPath binds them, but under one object of their folder's
// levels for all paths of that folder: a paste of a thousand files makes a thousand and a few folder
// objects, not one per file and level.
class PathBinder
{
public:
    explicit PathBinder(OLE_HANDLE window) : m_window(window) {}

    // A folder object bound to path; none where BindByPath would fail.
    CComPtr<IQRVKSFFolder> mfBind(const CString& path)
    {
        const std::optional<QRVKSFItemIdList> items = QRVKSFNamespace::MfParse(path);
        if (!items || items->IsEmpty()) {
            return {};
        }
        const std::vector<QRVKSFItemIdList::Item>& all = items->Items();
        std::string key;
        // The key spans every level but the last, so all files of one folder share it. The zero
        // ends each text, so the next kind byte cannot be read as part of it. The loop relies on
        // the emptiness check above: item + 1 would run past the end of an empty list.
        for (auto item = all.begin(); item + 1 != all.end(); ++item) {
            key += static_cast<char>(item->kind);
            key += item->text;
            key += '\0';
        }
        // A folder whose levels did not bind stays in the map as null, so its other files fail at
        // once without a second try during this binder's life.
        auto [parent, fresh] = m_parents.try_emplace(std::move(key));
        if (fresh) {
            const QRVKSFItemIdList levels(std::vector<QRVKSFItemIdList::Item>(all.begin(), all.end() - 1));
            parent->second = QRVKSFFolder::MfBindLevels(levels, levels.Count(), m_window);
        }
        const CComPtr<IQRVKSFFolder> folder = parent->second ? MfNewQRVKSFFolder() : CComPtr<IQRVKSFFolder>();
        if (!folder) {
            return {};
        }
        // Bind gets just the last item, since the parent stands for the levels above. The copied
        // id is freed here, and not before Bind has read it through the by-reference variant.
        LPITEMIDLIST bytes = QRVKSFItemIdList({all.back()}).mfCopyOut();
        Variant id = Variant::FromByRef(bytes);
        const HRESULT bound = folder->Bind(parent->second, &id, m_window);
        CoTaskMemFree(bytes);
        // S_FALSE would pass a SUCCEEDED test, so the result is compared with S_OK itself.
        return bound == S_OK ? folder : CComPtr<IQRVKSFFolder>();
    }

private:
    OLE_HANDLE m_window;
    // The bound levels of each folder seen, by its items; none where they did not bind.
    std::unordered_map<std::string, CComPtr<IQRVKSFFolder>> m_parents;
};

// A null element or one that is no folder gives an empty path, which callers take as "has no path"
// and leave out.
CString pathOf(IDispatch* element, int32_t form)
{
    auto* folder = dynamic_cast<IQRVKSFFolder*>(element);
    CString path;
    if (folder) {
        folder->get_Path(form, &path);
    }
    return path;
}

} // namespace

QRVKSFFolderContents::QRVKSFFolderContents()
{
    // One counter serves all collections and is what get_NumberOfObject reports, so the destructor
    // has to undo this step.
    ++MfQRVKSFCounters().contents;
}

QRVKSFFolderContents::~QRVKSFFolderContents()
{
    --MfQRVKSFCounters().contents;
}

// The copy holds its own references, so a caller can walk it without the lock while other threads
// add or remove elements.
std::vector<CComPtr<IDispatch>> QRVKSFFolderContents::mfElements() const
{
    const std::lock_guard lock(m_mutex);
    return m_elements;
}

// Duplicates are told by object pointer: adding the same object twice keeps one entry and still
// returns S_OK, while two objects bound to the same path both stay. Null and objects that are no
// folder give S_FALSE.
HRESULT QRVKSFFolderContents::Add(IDispatch* lpDispatch)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!dynamic_cast<IQRVKSFFolder*>(lpDispatch)) {
            return S_FALSE;
        }
        const std::lock_guard lock(m_mutex);
        if (std::find(m_elements.begin(), m_elements.end(), lpDispatch) == m_elements.end()) {
            m_elements.emplace_back(lpDispatch);
        }
        return S_OK;
    });
}

// Takes either the element itself or a position counted from 1. A folder that is not in the list
// still gives S_OK, whereas a position out of range gives S_FALSE. Later elements move down: after
// removing 2 of 3, the former third is at 2.
HRESULT QRVKSFFolderContents::Remove(const Variant& index)
{
    return MfDispatchGuard([&]() -> HRESULT {
        CComPtr<IDispatch> removed; // released outside the lock
        if (index.vt() == VT_DISPATCH) {
            auto* object = dynamic_cast<IDispatch*>(index.punkVal());
            if (!dynamic_cast<IQRVKSFFolder*>(object)) {
                return S_FALSE;
            }
            const std::lock_guard lock(m_mutex);
            const auto found = std::find(m_elements.begin(), m_elements.end(), object);
            if (found != m_elements.end()) {
                removed = *found;
                m_elements.erase(found);
            }
            return S_OK;
        }
        const std::optional<int32_t> position = toInt32(index);
        if (!position) {
            return S_FALSE;
        }
        const std::lock_guard lock(m_mutex);
        if (*position < 1 || static_cast<size_t>(*position) > m_elements.size()) {
            return S_FALSE;
        }
        removed = m_elements[static_cast<size_t>(*position - 1)];
        m_elements.erase(m_elements.begin() + (*position - 1));
        return S_OK;
    });
}

HRESULT QRVKSFFolderContents::get_Count(int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        const std::lock_guard lock(m_mutex);
        *pVal = static_cast<int32_t>(m_elements.size());
        return S_OK;
    });
}

HRESULT QRVKSFFolderContents::get_Item(int32_t index, IDispatch** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        // The lock covers both the range check and the copy, so the element cannot be removed
        // between them.
        const std::lock_guard lock(m_mutex);
        if (index < 1 || static_cast<size_t>(index) > m_elements.size()) {
            return S_FALSE;
        }
        *pVal = m_elements[static_cast<size_t>(index - 1)].CopyOut();
        return S_OK;
    });
}

HRESULT QRVKSFFolderContents::get__NewEnum(IUnknown** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        *pVal = new QRVKSFEnumVariant(this, 0);
        return S_OK;
    });
}

HRESULT QRVKSFFolderContents::get_OwnerFolder(IDispatch** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        const std::lock_guard lock(m_mutex);
        *pVal = m_owner.CopyOut();
        return S_OK;
    });
}

HRESULT QRVKSFFolderContents::put_OwnerFolder(IDispatch* newVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        // Starts with the new owner and holds the old one after the swap. Being declared ahead of
        // the lock, it is destroyed after the unlock, so the old owner is released outside it.
        // Null clears the owner, and paste then returns S_FALSE.
        CComPtr<IDispatch> previous(newVal);
        const std::lock_guard lock(m_mutex);
        m_owner.swap(previous);
        return S_OK;
    });
}

HRESULT QRVKSFFolderContents::Create(IDispatch* lpOwner, OLE_HANDLE hWnd)
{
    return MfDispatchGuard([&]() -> HRESULT {
        {
            // The block ends before put_OwnerFolder is called, because that method takes the same
            // mutex.
            const std::lock_guard lock(m_mutex);
            m_hWnd = hWnd;
        }
        return put_OwnerFolder(lpOwner);
    });
}

// Makes the signal object on first use, outside the lock. If two threads make one at the same
// time, the first stored wins and both get it; the spare is released on return. A failed creation
// stores nothing, so the next call tries again.
CComPtr<IQRVKSFSignal> QRVKSFFolderContents::signalObject()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_signal) {
            return m_signal;
        }
    }
    CComPtr<IQRVKSFSignal> made = MfNewQRVKSFSignal();
    const std::lock_guard lock(m_mutex);
    if (!m_signal) {
        m_signal = made;
    }
    return m_signal;
}

HRESULT QRVKSFFolderContents::SetNotifySignal(int32_t NotifyFilter)
{
    return MfDispatchGuard([&]() -> HRESULT {
        const CComPtr<IQRVKSFSignal> signal = signalObject();
        if (!signal) {
            return S_FALSE;
        }
        CComPtr<IDispatch> owner;
        {
            const std::lock_guard lock(m_mutex);
            owner = m_owner;
        }
        return signal->SetNotifySignal(owner, NotifyFilter);
    });
}

HRESULT QRVKSFFolderContents::get_NumberOfObject(int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        *pVal = MfQRVKSFCounters().contents.load();
        return S_OK;
    });
}

HRESULT QRVKSFFolderContents::get_SignalObject(IDispatch** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        const CComPtr<IQRVKSFSignal> signal = signalObject();
        if (!signal) {
            return S_FALSE;
        }
        *pVal = signal.get(); // no reference for the caller: the collection keeps its own
        return S_OK;
    });
}

// Gives the verdict of the last fileOperation, whatever the first argument is.
HRESULT QRVKSFFolderContents::get_Status(int32_t, int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        const std::lock_guard lock(m_mutex);
        *pVal = m_status;
        return S_OK;
    });
}

// The meaning of fAct depends on the command: for copy and cut, non-zero means filling the given
// data source for a drag; for paste it holds the drop effect and the operation's options; for the
// others just the options. Unknown commands do nothing and return S_OK. A file operation that
// failed also returns S_OK, so callers have to read get_Status.
HRESULT QRVKSFFolderContents::Action(int32_t cmdID, int32_t fAct, const Variant& pInVar)
{
    return MfDispatchGuard([&]() -> HRESULT {
        switch (static_cast<uint32_t>(cmdID)) {
        case SFCMDID_COPY:
        case SFCMDID_CUT:
            return copyToDataSource(cmdID, fAct, pInVar);
        case SFCMDID_PASTE:
            return paste(fAct, pInVar);
        case SFCMDID_MOVE:
        case SFCMDID_REPLICATE:
            if (pInVar.vt() != VT_BSTR) {
                return S_FALSE;
            }
            return fileOperation(cmdID == SFCMDID_MOVE ? QRVKSFFileOperation::Kind::Move
                                                       : QRVKSFFileOperation::Kind::Copy,
                                 pInVar.bstrVal(), static_cast<uint32_t>(fAct));
        case SFCMDID_DELETE:
            return fileOperation(QRVKSFFileOperation::Kind::Delete, CString(), static_cast<uint32_t>(fAct));
        default:
            return S_OK;
        }
    });
}

HRESULT QRVKSFFolderContents::copyToDataSource(int32_t cmdID, int32_t fAct, const Variant& pInVar)
{
    COleDataSource* given = MfByReference<COleDataSource>(pInVar);
    // A drag needs the caller's own data source, as one made here would end with this call.
    if (fAct != 0 && !given) {
        return S_FALSE;
    }
    std::vector<CString> paths;
    for (const CComPtr<IDispatch>& element : mfElements()) {
        const CString path = pathOf(element, SFADDR_FORHDROP);
        if (!path.IsEmpty()) {
            paths.push_back(path);
        }
    }
    if (paths.empty()) {
        throw COleDispatchException(MfQRVKOXFVLoadString(QRVKOXFV_IDS_OUTOFMEMORY), kOutOfMemoryCode);
    }
    COleDataSource made;
    COleDataSource& source = given ? *given : made;
    if (fAct != 0) {
        MfSetFileDropData(source.GetMimeData(), paths, DROPEFFECT_NONE); // a drag: its end decides
        return S_OK;
    }
    // The effect stored here tells a later paste whether to move or copy: a cut asks for a move.
    MfSetFileDropData(source.GetMimeData(), paths, cmdID == SFCMDID_CUT ? DROPEFFECT_MOVE : DROPEFFECT_COPY);
    source.SetClipboard();
    return S_OK;
}

// Returns S_FALSE without touching the list when there is no owner or no path to paste. After that
// the old elements are dropped, and a path that does not bind ends the paste before any file
// operation, leaving the folders added so far.
HRESULT QRVKSFFolderContents::paste(int32_t fAct, const Variant& pInVar)
{
    CComPtr<IDispatch> owner;
    OLE_HANDLE window = 0;
    {
        const std::lock_guard lock(m_mutex);
        owner = m_owner;
        window = m_hWnd;
    }
    if (!owner) {
        return S_FALSE;
    }
    // Declared at this level because mime is read again further down, after the list has been
    // rebuilt, and its data object has to live until then.
    COleDataObject clipboard;
    const COleDataObject* data = MfByReference<COleDataObject>(pInVar);
    if (!data) {
        clipboard.AttachClipboard();
        data = &clipboard;
    }
    const QMimeData* mime = data->GetMimeData();
    const std::vector<CString> paths = mime ? MfGetFileDropPaths(*mime) : std::vector<CString>();
    if (paths.empty()) {
        return S_FALSE;
    }
    std::vector<CComPtr<IDispatch>> released;
    {
        const std::lock_guard lock(m_mutex);
        released.swap(m_elements);
    }
    released.clear();
    // Every path is bound here and again after the operation; the drives are read once for all.
    const QRVKSFNamespace::DrivesSnapshot drives;
    PathBinder binder(window);
    for (const CString& path : paths) {
        const CComPtr<IQRVKSFFolder> folder = binder.mfBind(path);
        if (!folder) {
            return S_FALSE;
        }
        Add(folder);
    }
    DWORD effect = (fAct & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    // The effect stored with the data outranks the caller's: with no move bit in fAct but a stored
    // DROPEFFECT_MOVE, files that were cut are moved.
    if (const DWORD preferred = MfGetPreferredDropEffect(*mime); preferred != DROPEFFECT_NONE) {
        effect = preferred;
    }
    // An owner without a file system path gives an empty target, which fileOperation turns into an
    // error status.
    const CString target = pathOf(owner, SFADDR_FORFILESYS);
    return fileOperation(effect == DROPEFFECT_COPY ? QRVKSFFileOperation::Kind::Copy
                                                   : QRVKSFFileOperation::Kind::Move,
                         target, static_cast<uint32_t>(fAct));
}

HRESULT QRVKSFFolderContents::fileOperation(QRVKSFFileOperation::Kind kind, const CString& target,
                                            uint32_t options)
{
    OLE_HANDLE window = 0;
    {
        const std::lock_guard lock(m_mutex);
        window = m_hWnd;
    }
    const QRVKSFNamespace::DrivesSnapshot drives;
    std::vector<std::pair<CComPtr<IQRVKSFFolder>, CString>> elements;
    std::vector<CString> sources;
    {
        // The elements of one folder ask after it each: it is looked at once for all.
        const MCLookScope looks;
        // Both lists grow together, so an index the operation reports for a source also finds its
        // element. The cast cannot give null here, since pathOf returns a path just for folders.
        // The look scope closes before the operation starts, so answers from before it are not
        // reused afterwards.
        for (const CComPtr<IDispatch>& element : mfElements()) {
            const CString path = pathOf(element, SFADDR_FORHDROP);
            if (!path.IsEmpty()) {
                elements.emplace_back(dynamic_cast<IQRVKSFFolder*>(element.get()), path);
                sources.push_back(path);
            }
        }
    }
    if (sources.empty() || (kind != QRVKSFFileOperation::Kind::Delete && target.IsEmpty())) {
        const std::lock_guard lock(m_mutex);
        m_status = static_cast<int32_t>(SFRESULT_ERROR);
        return S_OK;
    }
    // Each element is bound where it ended as soon as it is over, while the next ones go on.
    std::vector<char> there(elements.size(), false);
    // The binder has no lock of its own, so the callback below must not run on two threads at
    // once.
    PathBinder binder(window);
    QRVKSFFileOperation operation(kind, sources, target, options, window);
    const QRVKSFFileOperation::Outcome outcome = operation.mfRun([&](size_t index, const CString& result) {
        // A path that binds is there (binding looks at it): only one that does not is looked at again.
        CComPtr<IQRVKSFFolder> destination = result.IsEmpty() ? CComPtr<IQRVKSFFolder>() : binder.mfBind(result);
        // Records whether something exists at the result path, even if it cannot be bound as a
        // folder. An empty result counts as not there.
        there[index] = destination || (!result.IsEmpty() && MfIsExistFile(result) != 0);
        if (!destination) {
            destination = MfNewQRVKSFFolder();
            if (!destination) {
                return;
            }
            // Without a bound destination the element still gets a junction, to a nameless folder
            // object made here.
            destination->Create(CString(), 0, 0, 0, window);
        }
        elements[index].first->put_Junction(-1, destination);
    });

    bool anyDone = false;
    // One success is enough: a copy with one of three results there sets anyDone. For a delete the
    // test is reversed, so if both of two files are still there and neither was skipped, it stays
    // false and the status becomes an error.
    for (size_t index = 0; index < elements.size(); ++index) {
        // A skipped element was the user's choice, not a failure; its junction stays unbound.
        anyDone = anyDone || (kind == QRVKSFFileOperation::Kind::Delete ? !there[index] : there[index]) ||
                  outcome.skipped.count(elements[index].second) != 0;
    }
    uint32_t status = SFRESULT_OK;
    // An abort outranks a failure, and a reported failure gives an error even when other elements
    // were done.
    if (outcome.aborted) {
        status = SFRESULT_ABORT;
    } else if (outcome.failed || !anyDone) {
        status = SFRESULT_ERROR;
    }
    const std::lock_guard lock(m_mutex);
    m_status = static_cast<int32_t>(status);
    return S_OK;
}
