// A module's string table: compiled in, with an optional resource file "<MODULE>LC.rcc" in the
// program folder that is looked up first (it stands where a Windows resource library was).
//
// Inside the resource file the module's strings are the file ":/<MODULE>LC/strings.txt", one
// string a line: the decimal id, a tab, the UTF-8 text with "\n", "\t" and "\\" escaped.
#pragma once

#include "platform/mfc/CString.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

class ResourceModule
{
public:
    // name: the module ("QRVKCM"); table: its built-in strings; lcFileNameId: the string that names
    // its resource library ("QRVKCMLC.dll"), whose ".dll" becomes ".rcc".
    ResourceModule(CString name, std::initializer_list<std::pair<const int, const char*>> table,
                   int lcFileNameId);
    // Gives back the resource file it registered.
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    // The string from the resource file, else the built-in one; empty when neither holds it.
    std::optional<CString> LoadString(int id) const;
    // The built-in string alone, for modules that never load a resource file.
    std::optional<CString> LoadBuiltInString(int id) const;
    // Whether a resource file was found and loaded.
    bool HasResourceFile() const;
    // Forgets the resource file so the next lookup looks again. A changed program folder is
    // noticed without it.
    void Reload();

private:
    void loadOnce() const;
    void forget() const;

    CString m_name;
    std::map<int, CString> m_builtIn;
    int m_lcFileNameId;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable CString m_loadedFolder;
    mutable std::map<int, CString> m_override;
    mutable bool m_hasFile = false;
    mutable CString m_registeredFile;
};
