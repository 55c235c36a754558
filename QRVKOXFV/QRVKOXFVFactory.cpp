// The library's entry for the class-id registry: the folder object model's three classes, the folder
// tree control and its property page.
#include "QRVKOXFV/IQRVKTVTree.h"
#include "QRVKOXFV/QRVKOXFVCtrl.h"
#include "QRVKOXFV/QRVKOXFVModule.h"
#include "QRVKOXFV/QRVKSFFolder.h"
#include "QRVKOXFV/tree/QRVKTVPropPage.h"

#include "controls/base/QRVKOXControlModule.h"
#include "QRVKOXFV/QRVKSFFolderContents.h"
#include "QRVKOXFV/QRVKSFSignal.h"

#include "platform/com/ComClassFactory.h"

#include <QObject>

// Compares the class id with each known one in turn; an id that belongs to neither list gives
// null, not an exception.
class QRVKOXFVFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXFV.json")
    Q_INTERFACES(IComClassFactory)
public:
    IUnknown* CreateObject(const CString& clsid) override
    {
        if (clsid == CLSID_QRVKSFFolder) {
            // The cast chooses the interface through which the new object becomes an IUnknown
            // pointer.
            return static_cast<IQRVKSFFolder*>(new QRVKSFFolder);
        }
        if (clsid == CLSID_QRVKSFFolderContents) {
            return static_cast<IQRVKSFFolderContents*>(new QRVKSFFolderContents);
        }
        if (clsid == CLSID_QRVKSFSignal) {
            return static_cast<IQRVKSFSignal*>(new QRVKSFSignal);
        }
        return nullptr;
    }
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        if (clsid == CLSID_QRVKOXFV) {
            // Creation can also fail by exception: the control's constructor throws CComError when
            // its root folder cannot be made or bound.
            return new QRVKOXFVCtrl(parent);
        }
        if (clsid == CLSID_QRVKOXFVPropPage) {
            return new QRVKTVPropPage(parent, MfQRVKOXFVModule().mfLoadString(200));
        }
        // Reached for the managed-folder tree's ids as well, since they are not among those
        // compared here.
        return nullptr;
    }
};

#include "QRVKOXFVFactory.moc"
