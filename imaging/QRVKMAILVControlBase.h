// One interface over the item view controls (the thumbnail view and the report list), through which
// the programs and dialogs drive either control without knowing which one it is. Each member is a
// plain call of the hosted control's member of the same name; a member that fails raises
// COleDispatchException in the caller.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>

// The image library's own copy: the main program has a wrapper base of the same name with far more
// members, and two classes of one name in one process would share one vtable symbol.
namespace QRVKIM
{

class QRVKMAILVControlBase
{
public:
    virtual ~QRVKMAILVControlBase() = default;

    // The class id of the hosted control's class.
    virtual CString GetClsid() const = 0;
    // Whether a control is hosted: the wrapper forwards only then.
    virtual bool IsBound() const = 0;

    virtual int32_t GetSelectedCount() const = 0;
    virtual BOOL IsSelected(int32_t id1, double id2) const = 0;
    virtual void AddItem(int32_t id1, double id2, int32_t imageCount, int32_t firstImage) = 0;
    virtual void RefreshItem(int32_t id1, double id2) = 0;
};

} // namespace QRVKIM
