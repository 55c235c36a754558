// The thumbnail view library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/base/CQRVKOXPropPage.h"
#include "controls/base/QRVKOXControlModule.h"

#include <QObject>

class CQRVKOXIVFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXIV.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_QRVKOXIV) {
            return new CQRVKOXIVImageView(parent);
        }
        if (clsid == CLSID_QRVKOXIVPropPage) {
            return new CQRVKOXPropPage(parent, MfQRVKOXIVModule().mfLoadString(200));
        }
        return nullptr;
    }
};

#include "CQRVKOXIVFactory.moc"
