// A control's property page: a small window captioned with the control's string 200, created by
// its class id like the control. The pages' fields are the controls' own.
#pragma once

#include "platform/com/ComClassFactory.h"

#include <QWidget>

class CQRVKOXPropPage : public QWidget, public IComControl
{
    Q_OBJECT
public:
    CQRVKOXPropPage(QWidget* parent, const CString& caption);

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
};
