#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"

#include "controls/QRVKOXIL/CQRVKOXILApp.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"

CQRVKOXILIconListBox::CQRVKOXILIconListBox(QWidget* parent) : CQRVKOXShareViewCtlBase(parent)
{
    setObjectName(QStringLiteral("CQRVKOXILIconListBox"));
    mfJoinModule(MfQRVKOXILModule(), DISPID_QRVKOXIL_InternalEndOfEdit);
}
