// The icon list library's entry: the factory the class-id registry loads, serving the control and
// its property page.
#include "controls/QRVKOXIL/CQRVKOXILApp.h"
#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"
#include "controls/QRVKOXIL/CQRVKOXILPropPage.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "controls/base/QRVKOXControlFactory.h"

#include <QObject>

class CQRVKOXILFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "QRVKOXIL.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        return MfCreateControlOrPage<CQRVKOXILIconListBox, CQRVKOXILPropPage, IQRVKOXIL>(
            clsid, parent, CLSID_QRVKOXIL, CLSID_QRVKOXILPropPage, MfQRVKOXILModule());
    }
};

#include "CQRVKOXILFactory.moc"
