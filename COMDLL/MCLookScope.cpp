/*
 * Gives each outermost scope a fresh number from a process-wide counter, held per thread and reset
 * to 0 when it ends.
 */
#include "COMDLL/MCLookScope.h"

#include <atomic>

namespace {

thread_local uint64_t t_scope = 0;
std::atomic<uint64_t> g_lastScope{0};

} // namespace

MCLookScope::MCLookScope() : m_outermost(t_scope == 0)
{
    if (m_outermost) {
        t_scope = ++g_lastScope;
    }
}

MCLookScope::~MCLookScope()
{
    if (m_outermost) {
        t_scope = 0;
    }
}

uint64_t MCLookScope::MfCurrent()
{
    return t_scope;
}
