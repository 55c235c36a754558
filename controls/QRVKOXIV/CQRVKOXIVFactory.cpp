// The thumbnail view library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"
#include "controls/QRVKOXIV/CQRVKOXIVPropPage.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/base/QRVKOXControlFactory.h"

#include <QObject>

class CQRVKOXIVFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXIV.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        return MfCreateControlOrPage<CQRVKOXIVImageView, CQRVKOXIVPropPage, IQRVKOXIV>(
            clsid, parent, CLSID_QRVKOXIV, CLSID_QRVKOXIVPropPage, MfQRVKOXIVModule());
    }
};

#include "CQRVKOXIVFactory.moc"
