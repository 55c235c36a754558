/*
 * Each lookup goes through one ResourceModule, and a flag fixed in the constructor decides whether
 * it may reach beyond the built-in table. The about box takes its first line from the same lookup,
 * so it changes language together with the control's other strings.
 */
#include "controls/base/QRVKOXControlModule.h"

#include "platform/win/Prompter.h"
#include "platform/win/ResourceModule.h"

QRVKOXControlModule::QRVKOXControlModule(const char* name,
                                         std::initializer_list<std::pair<const int, const char*>> table,
                                         int lcFileNameId)
    : m_resources(std::make_unique<ResourceModule>(CString(name), table, lcFileNameId)),
      m_loadsResourceFile(lcFileNameId != 0)
{
}

// Defaulted here because ResourceModule is complete in this file; the header only forward-declares
// it, and unique_ptr cannot delete an incomplete type.
QRVKOXControlModule::~QRVKOXControlModule() = default;

CString QRVKOXControlModule::mfLoadString(int id) const
{
    if (!m_loadsResourceFile) {
        // The built-in table only: a library without a resource library never looks for one.
        return m_resources->LoadBuiltInString(id).value_or(CString());
    }
    return m_resources->LoadString(id).value_or(CString());
}

bool QRVKOXControlModule::mfHasResourceFile() const
{
    return m_loadsResourceFile && m_resources->HasResourceFile();
}

// With string 1 in neither source the box still opens, showing an empty first line above the
// version.
void QRVKOXControlModule::mfAboutBox() const
{
    PromptRequest request;
    request.caption = QStringLiteral("About");
    request.text = mfLoadString(1).ToQString() + QStringLiteral("\nVersion 1.0");
    request.icon = PromptIcon::Information;
    request.buttons = PromptButtons::Ok;
    request.topMost = false;
    Prompter::Current().MessageBox(request);
}
