/*
 * Turns a signal into an event-loop call through a non-blocking pipe: the handler writes one byte,
 * a notifier on the read end wakes the loop, and mfOnRequest drains the pipe and runs the
 * callback. The pipe ends and the previous actions are file-wide, because a signal handler is
 * given no object. The pipe must exist before the handlers are installed, and the old actions must
 * be back before it is closed.
 */
#include "platform/ipc/EndSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write to a pipe; the event loop reads the other end.
std::atomic<int> g_writeEnd{-1};
int g_readEnd = -1;
std::array<struct sigaction, kSignals.size()> g_previous{};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

void onSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd.load(), &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(std::function<void()> onEnd, QObject* parent)
    : QObject(parent), m_onEnd(std::move(onEnd))
{
    // A read end of -1 means that the signals are free to take.
    if (g_readEnd >= 0) {
        throw std::runtime_error("end signals are already taken");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("no pipe for end signals: ") + std::strerror(errno));
    }
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action
    {
    };
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &EndSignals::mfOnRequest);
}

EndSignals::~EndSignals()
{
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    ::close(g_writeEnd.exchange(-1));
    ::close(g_readEnd);
    g_readEnd = -1;
}

void EndSignals::mfOnRequest()
{
    char bytes[64];
    // Bytes left behind would wake the notifier again; on an empty pipe read fails at once, which
    // ends the loop.
    while (::read(g_readEnd, bytes, sizeof bytes) > 0) {
    }
    if (m_ended) {
        return;
    }
    // Set before the call, so a signal that arrives while onEnd runs an event loop cannot start it
    // twice.
    m_ended = true;
    m_onEnd();
}
