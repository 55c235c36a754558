// The report list library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXLV/CQRVKOXLVApp.h"
#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"
#include "controls/QRVKOXLV/IQRVKOXLV.h"
#include "controls/base/CQRVKOXPropPage.h"
#include "controls/base/QRVKOXControlModule.h"

#include <QObject>

class CQRVKOXLVFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXLV.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_QRVKOXLV) {
            return new CQRVKOXLVImageList(parent);
        }
        if (clsid == CLSID_QRVKOXLVPropPage) {
            return new CQRVKOXPropPage(parent, MfQRVKOXLVModule().mfLoadString(200));
        }
        return nullptr;
    }
};

#include "CQRVKOXLVFactory.moc"
