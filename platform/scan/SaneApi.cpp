/*
 * Opens the SANE library at run time, fills the table of entry points and initialises it, once per
 * process. Get holds the single table and the outcome of Load, so a failed load is not tried
 * again. Callers get the table only when every step of Load succeeded.
 */
#include "platform/scan/SaneApi.h"

#include "platform/scan/ScanLog.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcScan, "qrvk.scan", QtCriticalMsg)

namespace {

template <class F> bool resolve(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(::dlsym(library, name));
    if (out == nullptr) {
        qCDebug(lcScan) << "missing entry point" << name;
    }
    return out != nullptr;
}

} // namespace

const SaneApi* SaneApi::Get()
{
    static SaneApi api;
    // Initialisation of a local static runs once even when threads race here; the others wait for
    // it.
    static const bool loaded = api.Load();
    return loaded ? &api : nullptr;
}

bool SaneApi::Load()
{
    const char* named = std::getenv("QRVK_SANE_LIBRARY");
    // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
    // library's names out of other libraries' lookups.
    m_library = ::dlopen(named && *named ? named : "libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) {
        qCDebug(lcScan) << "no scanner library:" << ::dlerror();
        return false;
    }
    // The chain stops at the first missing name, so the log shows just that one.
    const bool complete = resolve(m_library, "sane_init", init) && resolve(m_library, "sane_exit", exit) &&
                          resolve(m_library, "sane_get_devices", get_devices) &&
                          resolve(m_library, "sane_open", open) && resolve(m_library, "sane_close", close) &&
                          resolve(m_library, "sane_get_option_descriptor", get_option_descriptor) &&
                          resolve(m_library, "sane_control_option", control_option) &&
                          resolve(m_library, "sane_get_parameters", get_parameters) &&
                          resolve(m_library, "sane_start", start) && resolve(m_library, "sane_read", read) &&
                          resolve(m_library, "sane_cancel", cancel);
    if (!complete) {
        return false;
    }
    // Backends hand their data over through pipes whose reading end they close when a scan ends;
    // a reader thread still writing would raise SIGPIPE, which ends the whole program.
    struct sigaction pipe
    {
    };
    // Only the default action is replaced, and a handler the program installed stays. Once
    // ignored, such a write fails with EPIPE instead.
    if (::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) {
        std::signal(SIGPIPE, SIG_IGN);
    }
    SANE_Int version = 0;
    const SANE_Status status = init(&version, nullptr);
    if (status != SANE_STATUS_GOOD) {
        qCDebug(lcScan) << "sane_init failed with status" << status;
        return false;
    }
    return true;
}
