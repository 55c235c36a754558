#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"

#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/base/QRVKOXControlModule.h"

CQRVKOXIVImageView::CQRVKOXIVImageView(QWidget* parent) : CQRVKOXShareViewCtlBase(parent)
{
    setObjectName(QStringLiteral("CQRVKOXIVImageView"));
    m_dispatch.mfAdd("AboutBox", DISPID_ABOUTBOX, 0, [this](std::vector<Variant>&) {
        AboutBox();
        return Variant();
    });
    m_dispatch.mfAdd("InternalEndOfEdit", DISPID_QRVKOXIV_InternalEndOfEdit, 2,
                     [this](std::vector<Variant>& args) {
                         mfInternalEndOfEdit(args[0].boolVal() != VARIANT_FALSE, args[1].bstrVal());
                         return Variant();
                     });
}

void CQRVKOXIVImageView::AboutBox()
{
    MfQRVKOXIVModule().mfAboutBox();
}

CString CQRVKOXIVImageView::mfLoadString(int id)
{
    return MfQRVKOXIVModule().mfLoadString(id);
}
