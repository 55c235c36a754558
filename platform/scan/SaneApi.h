// The scanner library (SANE), loaded when it is first asked for: a machine without it still runs the
// rest of the system, and scanning then reports that no source manager is there. The entry points
// are called through this table only.
#pragma once

#include <sane/sane.h>

class SaneApi
{
public:
    // The library with sane_init done, or null when it cannot be loaded or initialised. The first
    // call of the process decides, later calls give the same answer. The library is
    // "libsane.so.1", or the file $QRVK_SANE_LIBRARY names.
    static const SaneApi* Get();

    SANE_Status (*init)(SANE_Int* version, SANE_Auth_Callback authorize) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*get_devices)(const SANE_Device*** list, SANE_Bool localOnly) = nullptr;
    SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle) = nullptr;
    void (*close)(SANE_Handle handle) = nullptr;
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle handle, SANE_Int option) = nullptr;
    SANE_Status (*control_option)(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                  SANE_Int* info) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle handle, SANE_Parameters* parameters) = nullptr;
    SANE_Status (*start)(SANE_Handle handle) = nullptr;
    SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) = nullptr;
    // Called by the thread that reads, between reads: backends are not safe against a cancel while
    // another thread is inside them.
    void (*cancel)(SANE_Handle handle) = nullptr;

private:
    SaneApi() = default;
    bool Load();

    // Never closed, and sane_exit is not called: backends keep their own threads and handlers until
    // the process ends, which releases what they hold.
    void* m_library = nullptr;
};
