// Small steps on the folder object model shared by the folder bars: making folder and collection
// objects by class id, reading paths and junctions, and copying the "NewFolder" template into a
// folder, which both bars' New Folder commands do.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include <vector>

// A new folder or folder collection object; null when the registry cannot make one.
CComPtr<IQRVKSFFolder> MfNewFolderObject();
CComPtr<IQRVKSFFolderContents> MfNewFolderContents();
// The folder object behind a dispatch pointer, with a reference of its own; null for none.
CComPtr<IQRVKSFFolder> MfAsFolder(IDispatch* object);
// The folder's path in the form (file-system path by default); "" for none.
CString MfFolderPath(IQRVKSFFolder* folder, int32_t form = SFADDR_FORFILESYS);
CComPtr<IQRVKSFFolder> MfFolderJunction(IQRVKSFFolder* folder, int32_t index);
int32_t MfFolderAttributes(IQRVKSFFolder* folder, int32_t mask);
// The folder objects of a collection, in order; none for a null one.
std::vector<CComPtr<IQRVKSFFolder>> MfFoldersOf(IDispatch* contents);

// Copies the template folder (made when missing) into target, a taken name changed automatically,
// with window as the owner of the file operation; the copy's folder object, or null after
// "Invalid path" was shown.
CComPtr<IQRVKSFFolder> MfReplicateNewFolder(const CString& target, OLE_HANDLE window);
