// The icon list library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXIL/CQRVKOXILApp.h"
#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "controls/base/CQRVKOXPropPage.h"
#include "controls/base/QRVKOXControlModule.h"

#include <QObject>

class CQRVKOXILFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXIL.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_QRVKOXIL) {
            return new CQRVKOXILIconListBox(parent);
        }
        if (clsid == CLSID_QRVKOXILPropPage) {
            return new CQRVKOXPropPage(parent, MfQRVKOXILModule().mfLoadString(200));
        }
        return nullptr;
    }
};

#include "CQRVKOXILFactory.moc"
