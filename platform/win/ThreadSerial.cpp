/*
 * Numbers threads from 1 in the order they first ask.
 */
#include "platform/win/ThreadSerial.h"

#include <atomic>

uint32_t MfCurrentThreadSerial()
{
    static std::atomic<uint32_t> next{1};
    thread_local const uint32_t serial = next.fetch_add(1, std::memory_order_relaxed);
    return serial;
}
