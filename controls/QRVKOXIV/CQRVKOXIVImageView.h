// The thumbnail view control on the item view base: its identity, its about box and the end of its
// in-place name editor; the control's own cells and members build on it.
#pragma once

#include "controls/base/CQRVKOXShareViewCtlBase.h"

class CQRVKOXIVImageView : public CQRVKOXShareViewCtlBase
{
    Q_OBJECT
public:
    explicit CQRVKOXIVImageView(QWidget* parent = nullptr);
};
