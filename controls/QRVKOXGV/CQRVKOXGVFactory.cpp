// The picture view library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXGV/CQRVKOXGVApp.h"
#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "controls/base/QRVKOXControlFactory.h"

#include <QObject>

class CQRVKOXGVFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXGV.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        return MfCreateControlOrPage<CQRVKOXGVImageView>(clsid, parent, CLSID_QRVKOXGV,
                                                         CLSID_QRVKOXGVPropPage, MfQRVKOXGVModule());
    }
};

#include "CQRVKOXGVFactory.moc"
