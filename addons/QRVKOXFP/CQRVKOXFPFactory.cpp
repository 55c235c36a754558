// The framed panel library's entry: the factory the class-id registry loads.
#include "addons/QRVKOXFP/CQRVKOXFPPanel.h"

#include <QObject>

class CQRVKOXFPFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXFP.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_QRVKOXFP) {
            return static_cast<IQRVKOXFP*>(new CQRVKOXFPPanel(parent));
        }
        return nullptr;
    }
};

#include "CQRVKOXFPFactory.moc"
