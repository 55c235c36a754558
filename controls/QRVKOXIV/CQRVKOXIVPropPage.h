// The thumbnail view's property page (dialog 200, caption string 200): the view's sizes, frames,
// name and page-strip settings.
#pragma once

#include "controls/base/CQRVKOXPropPage.h"

class CQRVKOXIVPropPage : public CQRVKOXPropPage
{
    Q_OBJECT
public:
    explicit CQRVKOXIVPropPage(QWidget* parent);
};
