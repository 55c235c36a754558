// The managed-folder tree library's entry for the class-id registry: the control and its property
// page. Its folder objects come from the folder-tree library, by class id.
#include "QRVKOXFV/IQRVKTVTree.h"
#include "QRVKOXFV/tree/QRVKTVPropPage.h"
#include "treebar/QRVKOXMFCtrl.h"
#include "treebar/QRVKOXMFModule.h"

#include "controls/base/QRVKOXControlModule.h"
#include "platform/com/ComClassFactory.h"

#include <QObject>

class QRVKOXMFFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXMF.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_QRVKOXMF) {
            return new QRVKOXMFCtrl(parent);
        }
        if (clsid == CLSID_QRVKOXMFPropPage) {
            return new QRVKTVPropPage(parent, MfQRVKOXMFModule().mfLoadString(200));
        }
        return nullptr;
    }
};

#include "QRVKOXMFFactory.moc"
