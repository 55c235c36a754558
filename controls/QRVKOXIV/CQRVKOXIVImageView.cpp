#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"

#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"

CQRVKOXIVImageView::CQRVKOXIVImageView(QWidget* parent) : CQRVKOXShareViewCtlBase(parent)
{
    setObjectName(QStringLiteral("CQRVKOXIVImageView"));
    mfJoinModule(MfQRVKOXIVModule(), DISPID_QRVKOXIV_InternalEndOfEdit);
}
