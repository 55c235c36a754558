// The sizing bar library's entry: the factory the class-id registry loads.
#include "addons/QRVKOXRF/CQRVKOXRFBar.h"

#include <QObject>

class CQRVKOXRFFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXRF.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_QRVKOXRF) {
            return static_cast<IQRVKOXRF*>(new CQRVKOXRFBar(parent));
        }
        return nullptr;
    }
};

#include "CQRVKOXRFFactory.moc"
