#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"

#include "controls/QRVKOXIL/CQRVKOXILApp.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "controls/base/QRVKOXControlModule.h"

CQRVKOXILIconListBox::CQRVKOXILIconListBox(QWidget* parent) : CQRVKOXShareViewCtlBase(parent)
{
    setObjectName(QStringLiteral("CQRVKOXILIconListBox"));
    m_dispatch.mfAdd("AboutBox", DISPID_ABOUTBOX, 0, [this](std::vector<Variant>&) {
        AboutBox();
        return Variant();
    });
    m_dispatch.mfAdd("InternalEndOfEdit", DISPID_QRVKOXIL_InternalEndOfEdit, 2,
                     [this](std::vector<Variant>& args) {
                         mfInternalEndOfEdit(args[0].boolVal() != VARIANT_FALSE, args[1].bstrVal());
                         return Variant();
                     });
}

void CQRVKOXILIconListBox::AboutBox()
{
    MfQRVKOXILModule().mfAboutBox();
}

CString CQRVKOXILIconListBox::mfLoadString(int id)
{
    return MfQRVKOXILModule().mfLoadString(id);
}
