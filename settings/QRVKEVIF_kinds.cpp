// File kinds told by extension lists of the system file, the editor test, and shortcut targets.
// Every test reads the system file anew, so a changed list counts at the next test.
#include "settings/QRVKEVIF.h"

#include "COMDLL/MCSubString.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "COMDLL/mc/MfNameOrder.h"
#include "platform/win/PrivateProfile.h"
#include "settings/QRVKEVKeys.h"

#include <QStandardPaths>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char* kHtmlList = "HTML,HTM";
constexpr const char* kDesktopExt = ".desktop";

// The extension of the path's last name without its dot: "" for "name" and for "name." alike.
CString extensionOf(const char* path)
{
    const CString ext = MfPathGetExt(path ? path : "");
    return ext.IsEmpty() ? ext : ext.Mid(1);
}

BOOL isInList(const char* path, const char* list)
{
    const CString ext = extensionOf(path);
    const MCSubString items(",", list);
    CString item;
    for (int n = 1; n <= items.mfGetItemNum(); ++n) {
        // Items come trimmed; extensions ignore ASCII case only.
        if (items.mfGetItem(item, n).CompareNoCase(ext) == 0) {
            return 1;
        }
    }
    return 0;
}

BOOL isInSystemList(const char* path, const char* keyPath, const char* def)
{
    QRVKEVIF settings;
    CString list;
    settings.mfRead(keyPath, def, list, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP));
    return isInList(path, list);
}

// The base name: the last name without its extension.
CString baseNameOf(const CString& path)
{
    const CString name = MfPathGetFileName(path);
    return name.Left(name.GetLength() - MfPathGetExt(name).GetLength());
}

bool isSymbolicLink(const char* path)
{
    struct stat st
    {
    };
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// The existing regular file path leads to, with every link resolved; "" when there is none.
CString existingFile(const CString& path)
{
    char resolved[PATH_MAX];
    struct stat st
    {
    };
    if (!::realpath(path, resolved) || ::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
        return CString();
    }
    return CString(resolved);
}

// The program of a desktop entry's "Exec" line: its first word, which may be quoted.
CString execProgram(const CString& desktopFile)
{
    for (const CString& line :
         GetPrivateProfileSection("Desktop Entry", QRVKEVIF::kSectionSize, desktopFile).lines) {
        if (!line.str().starts_with("Exec=")) {
            continue;
        }
        const std::string_view command = std::string_view(line.str()).substr(5);
        std::string program;
        if (!command.empty() && command.front() == '"') {
            // Inside quotes a backslash takes the next character as it stands.
            for (size_t i = 1; i < command.size() && command[i] != '"'; ++i) {
                if (command[i] == '\\' && i + 1 < command.size()) {
                    ++i;
                }
                program += command[i];
            }
        } else {
            program = command.substr(0, command.find_first_of(" \t"));
        }
        if (program.find('/') == std::string::npos) {
            // A bare name is looked up as the desktop runs it: along PATH.
            return CString::FromQString(QStandardPaths::findExecutable(QString::fromStdString(program)));
        }
        return CString(program);
    }
    return CString();
}

} // namespace

BOOL QRVKEVIF::MfIsPDFFile(const char* path)
{
    return isInSystemList(path, QRVKEVKey::PDFExtensions, "PDF");
}

BOOL QRVKEVIF::MfIsOLEFile(const char* path)
{
    return isInSystemList(path, QRVKEVKey::OLEExtensions, "");
}

BOOL QRVKEVIF::MfIsIEViewFile(const char* path)
{
    return isInSystemList(path, QRVKEVKey::IEViewExtensions, "");
}

BOOL QRVKEVIF::MfIsImageFile(const char* path)
{
    return isInSystemList(path, QRVKEVKey::ImageExtensions, "");
}

BOOL QRVKEVIF::MfIsRecgOfficeFile(const char* path)
{
    return isInSystemList(path, QRVKEVKey::RecgOfficeExtensions, "");
}

BOOL QRVKEVIF::MfIsHTMLFile(const char* path)
{
    return isInList(path, kHtmlList);
}

BOOL QRVKEVIF::MfIsEditer(const char* path)
{
    CString program(path ? path : "");
    if (isSymbolicLink(program) || MfPathGetExt(program).CompareNoCase(kDesktopExt) == 0) {
        // An unresolved shortcut names no program.
        program = MfGetShortcutTarget(program);
    }
    const CString base = baseNameOf(program);
    if (base.IsEmpty()) {
        return 0;
    }
    MCObCollection editors;
    QRVKEVIF settings;
    settings.mfGetSectionStrings(QRVKEVKey::EditerAppList, QRVK_LOCATION_APP, editors);
    for (MCObIterator it(&editors); !it.mfIsOver(); it.mfNext()) {
        const CObject* object = it.mfGetObject();
        if (object && object->IsKindOf(RUNTIME_CLASS(MCStringObject)) &&
            MfIsSameName(static_cast<const MCStringObject*>(object)->m_str, base)) {
            return 1;
        }
    }
    return 0;
}

CString QRVKEVIF::MfGetShortcutTarget(const char* path)
{
    const CString shortcut(path ? path : "");
    if (isSymbolicLink(shortcut)) {
        return existingFile(shortcut);
    }
    if (MfPathGetExt(shortcut).CompareNoCase(kDesktopExt) == 0 && !existingFile(shortcut).IsEmpty()) {
        const CString program = execProgram(shortcut);
        return program.IsEmpty() ? program : existingFile(program);
    }
    return CString();
}
