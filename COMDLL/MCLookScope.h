// One batch of work on many files of a few folders, on one thread: while a scope lives, what the
// thread has looked at on the disk about a folder object may be taken as it was when first looked at
// in the scope, instead of being asked again for each file. For the span of one batch only: a folder
// removed meanwhile is not seen. Nested scopes are the outermost one.
#pragma once

#include <cstdint>

class MCLookScope
{
public:
    MCLookScope();
    ~MCLookScope();
    MCLookScope(const MCLookScope&) = delete;
    MCLookScope& operator=(const MCLookScope&) = delete;

    // The scope open on this thread, 0 when none: no two scopes of the process share a number, so
    // a look remembered in one is never taken in another.
    static uint64_t MfCurrent();

private:
    bool m_outermost;
};
