// The report list library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXLV/CQRVKOXLVApp.h"
#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"
#include "controls/QRVKOXLV/IQRVKOXLV.h"
#include "controls/base/QRVKOXControlFactory.h"

#include <QObject>

class CQRVKOXLVFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXLV.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        return MfCreateControlOrPage<CQRVKOXLVImageList, CQRVKOXPropPage, IQRVKOXLV>(
            clsid, parent, CLSID_QRVKOXLV, CLSID_QRVKOXLVPropPage, MfQRVKOXLVModule());
    }
};

#include "CQRVKOXLVFactory.moc"
