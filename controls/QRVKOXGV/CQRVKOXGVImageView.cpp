#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"

#include "controls/QRVKOXGV/CQRVKOXGVApp.h"
#include "controls/base/QRVKOXControlModule.h"

CQRVKOXGVImageView::CQRVKOXGVImageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CQRVKOXGVImageView"));
    m_dispatch.mfAdd("AboutBox", DISPID_ABOUTBOX, 0, [this](std::vector<Variant>&) {
        AboutBox();
        return Variant();
    });
}

void CQRVKOXGVImageView::AboutBox()
{
    MfQRVKOXGVModule().mfAboutBox();
}
