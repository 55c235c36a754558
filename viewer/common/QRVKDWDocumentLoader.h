// What both viewer programs do to open a document: find its managed folder and the records of its
// members, a plain document being its own single member and a combination's list file naming its
// members in order.
#pragma once

#include "platform/mfc/CString.h"
#include "store/QRVKDIDirSpacePtr.h"

class MCObCollection;

class QRVKDWDocumentLoader
{
public:
    // space holds the document's folder from now on (the old one is let go when it differs); files
    // (emptied first) receives the members' records in member order. A document without a record
    // gets one, made under the folder's update lock, since the main program and other viewers may
    // be writing the same folder. A combination whose list names no file of the folder has no
    // member; a list that cannot be read, or a folder that cannot be opened, raises and leaves
    // files empty.
    static void MfLoadMembers(const CString& path, QRVKDIDirSpacePtr& space, MCObCollection& files);

    // Whether path is a combination's list file (by its extension, ASCII case ignored).
    static bool MfIsCombinationList(const CString& path);
};
