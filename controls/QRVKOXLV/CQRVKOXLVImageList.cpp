#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"

#include "controls/QRVKOXLV/CQRVKOXLVApp.h"
#include "controls/base/QRVKOXControlModule.h"

CQRVKOXLVImageList::CQRVKOXLVImageList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CQRVKOXLVImageList"));
    m_dispatch.mfAdd("AboutBox", DISPID_ABOUTBOX, 0, [this](std::vector<Variant>&) {
        AboutBox();
        return Variant();
    });
}

void CQRVKOXLVImageList::AboutBox()
{
    MfQRVKOXLVModule().mfAboutBox();
}
