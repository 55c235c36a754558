// The thumbnail view library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"
#include "controls/QRVKOXIV/CQRVKOXIVPropPage.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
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
            // The control as its hosts' interface, which is also the registry's control interface.
            return static_cast<IQRVKOXIV*>(new CQRVKOXIVImageView(parent));
        }
        if (clsid == CLSID_QRVKOXIVPropPage) {
            return new CQRVKOXIVPropPage(parent);
        }
        return nullptr;
    }
};

#include "CQRVKOXIVFactory.moc"
