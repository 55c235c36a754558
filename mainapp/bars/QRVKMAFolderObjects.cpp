/*
 * Wraps the folder object model so that callers get smart pointers and plain values in place of
 * output parameters. The helpers that take an object accept null and answer with null, an empty
 * string, 0 or an empty list, so calls can be nested without checks between them. References
 * handed out by the model are adopted, while a cast takes a new one. Copying the template folder
 * is built on these helpers and turns its failures into one message and a null result.
 */
#include "mainapp/bars/QRVKMAFolderObjects.h"

#include "COMDLL/MfPath.h"
#include "mainapp/bars/QRVKMABarTexts.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "platform/com/ComClassRegistry.h"
#include "settings/QRVKEVIF.h"

#include <QDir>

CComPtr<IQRVKSFFolder> MfNewFolderObject()
{
    // A created object already carries one reference; adopting it avoids a second that nobody
    // would release.
    return CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CString(CLSID_QRVKSFFolder)));
}

CComPtr<IQRVKSFFolderContents> MfNewFolderContents()
{
    return CComPtr<IQRVKSFFolderContents>::Adopt(
        MfCreateInstance<IQRVKSFFolderContents>(CString(CLSID_QRVKSFFolderContents)));
}

CComPtr<IQRVKSFFolder> MfAsFolder(IDispatch* object)
{
    // The cast yields no reference of its own, so the plain constructor is used here to add one.
    // An object of another type gives null.
    return CComPtr<IQRVKSFFolder>(dynamic_cast<IQRVKSFFolder*>(object));
}

CString MfFolderPath(IQRVKSFFolder* folder, int32_t form)
{
    CString path;
    if (folder) {
        folder->get_Path(form, &path);
    }
    return path;
}

CComPtr<IQRVKSFFolder> MfFolderJunction(IQRVKSFFolder* folder, int32_t index)
{
    if (!folder) {
        return {};
    }
    IDispatch* junction = nullptr;
    folder->get_Junction(index, &junction);
    // Holds the reference from get_Junction until MfAsFolder has taken its own, then releases it.
    CComPtr<IDispatch> held = CComPtr<IDispatch>::Adopt(junction);
    return MfAsFolder(held.get());
}

int32_t MfFolderAttributes(IQRVKSFFolder* folder, int32_t mask)
{
    int32_t attributes = 0;
    if (folder) {
        folder->get_Attributes(mask, &attributes);
    }
    return attributes;
}

std::vector<CComPtr<IQRVKSFFolder>> MfFoldersOf(IDispatch* object)
{
    std::vector<CComPtr<IQRVKSFFolder>> folders;
    auto* contents = dynamic_cast<IQRVKSFFolderContents*>(object);
    if (!contents) {
        return folders;
    }
    int32_t count = 0;
    contents->get_Count(&count);
    // Items are numbered from 1: a count of 3 reads items 1, 2 and 3. Items that are not folders
    // are skipped, so the result can be shorter than the count.
    for (int32_t i = 1; i <= count; ++i) {
        IDispatch* item = nullptr;
        contents->get_Item(i, &item);
        CComPtr<IDispatch> held = CComPtr<IDispatch>::Adopt(item);
        if (CComPtr<IQRVKSFFolder> folder = MfAsFolder(held.get())) {
            folders.push_back(folder);
        }
    }
    return folders;
}

namespace {

// Returns null after the message, so a failing step can report and leave in one statement.
CComPtr<IQRVKSFFolder> invalidPath()
{
    CString text(QRVKMABarText::kInvalidPath);
    MfMessageBox(0, text, MB_OK | MB_ICONWARNING);
    return {};
}

} // namespace

CComPtr<IQRVKSFFolder> MfReplicateNewFolder(const CString& target, OLE_HANDLE window)
{
    const CString templateFolder = MfPathAdd(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE),
                                             QRVKMABarText::kNewFolderTemplate);
    QDir().mkpath(templateFolder.ToQString());
    CComPtr<IQRVKSFFolder> source = MfNewFolderObject();
    if (!source) {
        return invalidPath();
    }
    source->BindByPath(templateFolder, window);
    // Binding is judged by its outcome: a source without a path was not bound.
    if (MfFolderPath(source).IsEmpty()) {
        return invalidPath();
    }
    CComPtr<IQRVKSFFolderContents> contents = MfNewFolderContents();
    if (!contents) {
        return invalidPath();
    }
    contents->Create(nullptr, window);
    contents->Add(source);
    contents->Action(SFCMDID_REPLICATE,
                     SFEXECOPT_DONTPROMPTUSER | SFEXECOPT_DONTPROGRESS | SFEXECOPT_AUTORENAME,
                     Variant::FromBstr(target));
    // The copy is reached through the source object, as its junction -1 after the action. A null
    // junction has an empty path, so the next test covers it too.
    CComPtr<IQRVKSFFolder> copy = MfFolderJunction(source, -1);
    if (MfFolderPath(copy).IsEmpty()) {
        return invalidPath();
    }
    return copy;
}
