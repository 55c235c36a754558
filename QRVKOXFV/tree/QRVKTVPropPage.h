// The property page of both folder tree controls: the background mode and the edit mode, each a
// drop-down list whose selected index is the property's value.
#pragma once

#include "controls/base/CQRVKOXPropPage.h"

class IQRVKTVTree;
class QComboBox;

class QRVKTVPropPage : public CQRVKOXPropPage
{
    Q_OBJECT
public:
    QRVKTVPropPage(QWidget* parent, const CString& caption);

    // Shows the control's properties; a later choice is given to the control at once.
    void mfAttach(IQRVKTVTree* control);

private:
    QComboBox* m_backMode;
    QComboBox* m_editMode;
    IQRVKTVTree* m_control = nullptr;
};
