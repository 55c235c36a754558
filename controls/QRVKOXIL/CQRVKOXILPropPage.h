// The icon list's property page: the row's margins, frames, scroll bar and editing.
#pragma once

#include "controls/base/CQRVKOXPropPage.h"

class CQRVKOXILPropPage : public CQRVKOXPropPage
{
    Q_OBJECT
public:
    explicit CQRVKOXILPropPage(QWidget* parent);
};
