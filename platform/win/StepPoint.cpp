/*
 * Passes step names to one replaceable observer, with an atomic flag that spares the lock while
 * none is set.
 */
#include "platform/win/StepPoint.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::mutex observerLock;
std::shared_ptr<const std::function<void(std::string_view)>> observer;
std::atomic<bool> observed{false};

} // namespace

void MfSetStepObserver(std::function<void(std::string_view step)> next)
{
    const std::lock_guard hold(observerLock);
    observer =
        next ? std::make_shared<const std::function<void(std::string_view)>>(std::move(next)) : nullptr;
    observed = observer != nullptr;
}

void MfPassStep(std::string_view step)
{
    // Relaxed order is enough, since the pointer itself is read under the lock.
    if (!observed.load(std::memory_order_relaxed)) {
        return;
    }
    std::shared_ptr<const std::function<void(std::string_view)>> current;
    {
        const std::lock_guard hold(observerLock);
        // Copied under the lock but called outside it, so the observer stays alive while it runs,
        // even if it is replaced meanwhile.
        current = observer;
    }
    if (current) {
        (*current)(step);
    }
}
