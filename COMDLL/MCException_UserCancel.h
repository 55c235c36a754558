// The user cancelled the operation. Carries nothing; as a plain CException its message is empty.
#pragma once

#include "platform/mfc/CException.h"

class MCException_UserCancel : public CException
{
    DECLARE_DYNAMIC(MCException_UserCancel)
public:
    // Shows "Canceled by the user operation." in the error box.
    virtual void mfShowMsg() const;
};
