#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"

#include "controls/QRVKOXGV/CQRVKOXGVApp.h"

CQRVKOXGVImageView::CQRVKOXGVImageView(QWidget* parent)
    : CQRVKOXWindowControl(parent, "CQRVKOXGVImageView", MfQRVKOXGVModule())
{
}
