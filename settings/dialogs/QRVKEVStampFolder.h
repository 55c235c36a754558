// Rebuilds the Stamp folder so that it holds exactly a given list of stamp files, without ever
// holding the only copy of a stamp in a folder that is about to be deleted: the new set is made
// complete in "Stamp.new" beside it, the old folder becomes "Stamp.old", the new one takes its
// name, and only then is the old one deleted. A rebuild cut short leaves the stamps in one of the
// three folders, and MfRecover puts them back under the folder's own name.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <functional>
#include <vector>

class QRVKEVStampFolder
{
public:
    // folder: the Stamp folder, with or without a trailing "/".
    explicit QRVKEVStampFolder(const CString& folder);

    const CString& mfGetFolder() const { return m_folder; }
    CString mfGetNewFolder() const { return m_folder + ".new"; }
    CString mfGetOldFolder() const { return m_folder + ".old"; }

    // Makes the folder hold copies of exactly the files listed (those that exist), under their own
    // names. A step that fails raises CFileException; the stamps are then in the folder, in
    // "Stamp.new" or in "Stamp.old", and MfRecover restores the folder.
    void mfRebuild(const std::vector<CString>& files);

    // A Stamp folder that is missing, or empty while "Stamp.new" or "Stamp.old" is there, is
    // taken back from "Stamp.new" (a complete new set: it is only renamed once complete) or else
    // from "Stamp.old". True when the folder is there afterwards.
    bool mfRecover();

    // Deletes a folder with everything in it; symbolic links are removed, never followed. A
    // failure raises CFileException.
    static void MfDeleteFolder(const CString& folder);

    // The rename step, replaceable by tests; a failure raises CFileException.
    std::function<void(const CString& from, const CString& to)> m_rename;

private:
    CString m_folder;
};
