// What each control library is as a module: its own string table, the resource file that replaces
// those strings when it is installed in the program folder, and its about box.
#pragma once

#include "platform/mfc/CString.h"

#include <initializer_list>
#include <memory>
#include <utility>

class ResourceModule;

class QRVKOXControlModule
{
public:
    // name: the resource file's stem without "LC" ("QROXIV"); table: the built-in strings;
    // lcFileNameId: the string that names the resource library ("QROXIVLC.dll"), 0 for a library
    // that loads none.
    QRVKOXControlModule(const char* name, std::initializer_list<std::pair<const int, const char*>> table,
                        int lcFileNameId);
    ~QRVKOXControlModule();
    QRVKOXControlModule(const QRVKOXControlModule&) = delete;
    QRVKOXControlModule& operator=(const QRVKOXControlModule&) = delete;

    // The string from the resource file when one is installed and holds it, else the built-in one;
    // empty when neither has it. A missing or broken resource file is no error.
    CString mfLoadString(int id) const;
    bool mfHasResourceFile() const;
    // Shows the about box: the control's type name (string 1) and the version.
    void mfAboutBox() const;

private:
    std::unique_ptr<ResourceModule> m_resources;
    bool m_loadsResourceFile;
};
