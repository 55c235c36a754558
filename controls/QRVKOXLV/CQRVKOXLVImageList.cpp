#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"

#include "controls/QRVKOXLV/CQRVKOXLVApp.h"

CQRVKOXLVImageList::CQRVKOXLVImageList(QWidget* parent)
    : CQRVKOXWindowControl(parent, "CQRVKOXLVImageList", MfQRVKOXLVModule())
{
}
