#include "platform/win/WindowHandles.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <mutex>
#include <unordered_map>

namespace {

// A window leaves the registry from its destroyed signal, under the same lock that a post holds
// while it hands its message to Qt: a post either reaches the queue before the window's destructor
// clears it, or finds the window gone.
struct Registry
{
    std::mutex mutex;
    std::unordered_map<HWND, QPointer<QObject>> windows;
    std::unordered_map<const QObject*, HWND> handles;
    HWND next = 1;
};

Registry& registry()
{
    static Registry* r = new Registry; // never destroyed: windows may go after static destruction began
    return *r;
}

void forget(HWND handle, const QObject* window)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.windows.erase(handle);
    r.handles.erase(window);
}

} // namespace

HWND MfGetWindowHandle(QObject* window)
{
    if (!window) {
        return 0;
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (const auto found = r.handles.find(window); found != r.handles.end()) {
        return found->second;
    }
    HWND handle = r.next++;
    if (handle == 0) { // after four thousand million windows
        handle = r.next++;
    }
    r.windows.emplace(handle, QPointer<QObject>(window));
    r.handles.emplace(window, handle);
    QObject::connect(window, &QObject::destroyed, [handle, window] { forget(handle, window); });
    return handle;
}

QObject* MfGetWindowFromHandle(HWND handle)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.windows.find(handle);
    return found == r.windows.end() ? nullptr : found->second.data();
}

bool IsWindow(HWND handle)
{
    return MfGetWindowFromHandle(handle) != nullptr;
}

bool PostMessage(HWND handle, std::unique_ptr<QEvent> message)
{
    if (!message) {
        return false;
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.windows.find(handle);
    if (found == r.windows.end() || !found->second) {
        return false;
    }
    QCoreApplication::postEvent(found->second.data(), message.release());
    return true;
}

void MfRemovePostedMessages(HWND handle, UINT message)
{
    if (QObject* window = MfGetWindowFromHandle(handle)) {
        QCoreApplication::removePostedEvents(window, message == 0 ? 0 : static_cast<int>(message));
    }
}
