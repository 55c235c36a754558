// The interfaces of the test plugin, shared by the plugin and the registry tests (no link between).
#pragma once

#include "platform/com/ComClassFactory.h"

#define CLSID_TESTCOUNTER "{6A3C1F0E-2B7D-4E59-9C1A-0D4F8E2B7A11}"
#define CLSID_TESTCONTROL "{6A3C1F0E-2B7D-4E59-9C1A-0D4F8E2B7A12}"
#define CLSID_TESTPAGE "{6A3C1F0E-2B7D-4E59-9C1A-0D4F8E2B7A13}"

// Dispatch ids of the counter.
enum : DISPID
{
    DISPID_TESTCOUNTER_INCREMENT = 1,
    // Raises what its argument names: "class" a CException with the text of the second argument,
    // "dispatch" a dispatch exception 300, "com" a COM error, "memory" std::bad_alloc, "other" an int.
    DISPID_TESTCOUNTER_FAIL = 2,
};

class ITestCounter : public IDispatch
{
public:
    virtual int Increment() = 0;
    // How many counters of the plugin are alive.
    virtual int LiveCount() const = 0;
};

class ITestControl : public IComControl
{
public:
    virtual CString Caption() const = 0;
};
