/*
 * Helpers with which the settings pages bind a settings file, read and write single values, choose
 * folders and check paths. They keep no state: the caller holds the QRVKEVIF, binds it first, and
 * keeps the stored text between reading and writing.
 */
#include "settings/dialogs/QRVKEVPageKit.h"

#include "COMDLL/MfFile.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "settings/dialogs/QRVKEVDlgModule.h"

#include <string_view>

CString MfQRVKEVFileOf(const char* keyPath, const CString& folder)
{
    CString file;
    QRVKEVIF().mfIniFname(keyPath, file, folder);
    return file;
}

bool MfQRVKEVBind(QRVKEVIF& settings, const char* keyPath, const CString& folder, int messageId)
{
    if (settings.mfSet(keyPath, folder)) {
        return true;
    }
    MfQRVKEVMessage(messageId, MfQRVKEVFileOf(keyPath, folder));
    return false;
}

CString MfQRVKEVReadStored(QRVKEVIF& settings, const char* keyPath)
{
    CString value;
    settings.mfRead(keyPath, value);
    return value;
}

bool MfQRVKEVWriteChanged(QRVKEVIF& settings, const char* keyPath, const CString& value, CString& stored)
{
    if (value == stored) {
        return true;
    }
    if (!settings.mfWrite(keyPath, value)) {
        return false;
    }
    // Updated only after a successful write, so a failed value still counts as changed and is
    // tried again next time.
    stored = value;
    return true;
}

CString MfQRVKEVBrowseFolder(const CString& start)
{
    return CString::FromQString(Prompter::Current().ChooseFolder(
        MfQRVKEVLoadString(QRVKEV_IDS_SELECTFOLDER).ToQString(), start.ToQString()));
}

CString MfQRVKEVTrimmed(const CString& text)
{
    CString trimmed = text;
    trimmed.Trim();
    return trimmed;
}

bool MfQRVKEVPathExists(const CString& path)
{
    // The listing that answers takes the last part as a name: "folder/" would name nothing in it.
    std::string_view bare = path.str();
    // "/data/a//" becomes "/data/a". The size check keeps "/" itself, which counts as existing
    // without a lookup; an empty path does not exist.
    while (bare.size() > 1 && bare.back() == '/') {
        bare.remove_suffix(1);
    }
    return bare == "/" || (!bare.empty() && MfIsExistFile(CString(bare)));
}
