#include "controls/base/CQRVKOXPropPage.h"

CQRVKOXPropPage::CQRVKOXPropPage(QWidget* parent, const CString& caption) : QWidget(parent)
{
    setObjectName(QStringLiteral("200"));
    setWindowTitle(caption.ToQString());
}
