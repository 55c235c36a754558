// Subscriber endpoints are named "<pid>-<n>.sock", so a sender can tell the file of a dead
// subscriber (removed) from that of a live one that is slow to answer (kept).
#include "platform/ipc/ExitBroadcast.h"

#include "platform/ipc/RuntimeFolder.h"

#include <QDir>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

bool holderIsDead(const QString& fileName)
{
    bool ok = false;
    const pid_t pid = static_cast<pid_t>(fileName.section('-', 0, 0).toLong(&ok));
    return ok && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The longest subscriber file name: "<pid>-<serial>.sock", a pid of 7 digits at most (the kernel's
// limit) and a serial of 10.
constexpr int kMaxSubscriberName = 7 + 1 + 10 + 5;

} // namespace

CString ExitBroadcast::SubscriberFolder(const CString& broadcastName)
{
    const CString runtime = MfGetEndpointFolder();
    const int room =
        kMaxEndpointPath - runtime.GetLength() - static_cast<int>(sizeof ".exit/" - 1) - kMaxSubscriberName;
    const CString folder = runtime + MfEndpointStem(broadcastName, room) + ".exit/";
    MfEnsurePrivateFolder(folder);
    return folder;
}

ExitBroadcast::ExitBroadcast(const CString& broadcastName, std::function<void()> onExit)
    : m_onExit(std::move(onExit))
{
    static std::atomic<int> serial{0};
    m_path = SubscriberFolder(broadcastName) +
             CString::Formatted("%d-%d.sock", static_cast<int>(::getpid()), serial.fetch_add(1) + 1);
    m_endpoint = std::make_unique<LocalEndpoint>([this](const CString& command) -> CString {
        if (command != kExit) {
            return "unknown";
        }
        QMetaObject::invokeMethod(
            m_endpoint.get(),
            [this] {
                if (m_onExit) {
                    m_onExit();
                }
            },
            Qt::QueuedConnection);
        return "ok";
    });
    m_endpoint->Listen(m_path);
}

ExitBroadcast::~ExitBroadcast()
{
    m_endpoint.reset();
}

int ExitBroadcast::Send(const CString& broadcastName, int timeoutMs)
{
    const CString folder = SubscriberFolder(broadcastName);
    const QDir dir(folder.ToQString());
    int reached = 0;
    for (const QString& name : dir.entryList({"*.sock"}, QDir::System | QDir::Files, QDir::Name)) {
        const CString path = folder + CString::FromQString(name);
        if (LocalEndpoint::Ask(path, kExit, timeoutMs) == CString("ok")) {
            ++reached;
        } else if (holderIsDead(name)) {
            ::unlink(path);
        }
    }
    return reached;
}
