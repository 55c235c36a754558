// A scanner library for the tests: it stands in for libsane.so.1, passes every call on to it, and
// counts the calls that enter while another one is still inside. Backends are not re-entrant (one
// that ends a pass in sane_read and in sane_cancel at once waits for ever), so a program must never
// make such a call. Starts, reads and cancels linger as a real scanner's do, so that a call from a
// second thread meets the one in progress instead of slipping between two.
#include <sane/sane.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace {

std::atomic<int> g_inside{0};
std::atomic<int> g_overlaps{0};

void* realLibrary()
{
    static void* const library = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <class F> F real(const char* name)
{
    void* const library = realLibrary();
    return library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
}

class Call
{
public:
    explicit Call(std::chrono::milliseconds linger = std::chrono::milliseconds(0)) : m_linger(linger)
    {
        if (g_inside.fetch_add(1) > 0) {
            g_overlaps.fetch_add(1);
        }
    }
    ~Call()
    {
        std::this_thread::sleep_for(m_linger);
        g_inside.fetch_sub(1);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    const std::chrono::milliseconds m_linger;
};

constexpr std::chrono::milliseconds kScannerStep(5);

} // namespace

extern "C" {

// How many calls entered while another one was inside.
__attribute__((visibility("default"))) int qrvk_sane_overlaps()
{
    return g_overlaps.load();
}

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize)
{
    static const auto f = real<decltype(&sane_init)>("sane_init");
    if (f == nullptr) {
        return SANE_STATUS_INVAL;
    }
    const Call call;
    return f(version, authorize);
}

void sane_exit()
{
    static const auto f = real<decltype(&sane_exit)>("sane_exit");
    const Call call;
    f();
}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly)
{
    static const auto f = real<decltype(&sane_get_devices)>("sane_get_devices");
    const Call call;
    return f(list, localOnly);
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle)
{
    static const auto f = real<decltype(&sane_open)>("sane_open");
    const Call call;
    return f(name, handle);
}

void sane_close(SANE_Handle handle)
{
    static const auto f = real<decltype(&sane_close)>("sane_close");
    const Call call;
    f(handle);
}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    static const auto f = real<decltype(&sane_get_option_descriptor)>("sane_get_option_descriptor");
    const Call call;
    return f(handle, option);
}

SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                SANE_Int* info)
{
    static const auto f = real<decltype(&sane_control_option)>("sane_control_option");
    const Call call;
    return f(handle, option, action, value, info);
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* parameters)
{
    static const auto f = real<decltype(&sane_get_parameters)>("sane_get_parameters");
    const Call call;
    return f(handle, parameters);
}

SANE_Status sane_start(SANE_Handle handle)
{
    static const auto f = real<decltype(&sane_start)>("sane_start");
    const Call call(kScannerStep);
    return f(handle);
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length)
{
    static const auto f = real<decltype(&sane_read)>("sane_read");
    const Call call(kScannerStep);
    return f(handle, data, maxLength, length);
}

void sane_cancel(SANE_Handle handle)
{
    static const auto f = real<decltype(&sane_cancel)>("sane_cancel");
    const Call call(kScannerStep);
    f(handle);
}

} // extern "C"
