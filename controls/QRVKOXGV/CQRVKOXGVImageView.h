// The picture view control's window as the registry creates it: its identity and its about box; the
// control's own drawing and members build on it.
#pragma once

#include "controls/base/CQRVKOXWindowControl.h"

class CQRVKOXGVImageView : public CQRVKOXWindowControl
{
    Q_OBJECT
public:
    explicit CQRVKOXGVImageView(QWidget* parent = nullptr);
};
