// The exit broadcast between programs: each subscribed process keeps an endpoint in the
// broadcast's folder; a sender tells every endpoint there "exit". A process that did not subscribe
// hears nothing, and subscribers may start before or after the sender.
#pragma once

#include "platform/ipc/LocalEndpoint.h"
#include "platform/mfc/CString.h"

#include <functional>
#include <memory>

class ExitBroadcast
{
public:
    static constexpr const char* kExit = "exit";

    // Subscribes this process until the object goes; onExit runs on this thread, after the sender
    // has its answer. Raises CFileException when the runtime folder is unsafe.
    ExitBroadcast(const CString& broadcastName, std::function<void()> onExit);
    ~ExitBroadcast();
    ExitBroadcast(const ExitBroadcast&) = delete;
    ExitBroadcast& operator=(const ExitBroadcast&) = delete;

    // Tells every subscriber "exit"; the number that accepted it. Endpoints of dead subscribers are
    // removed on the way. Each subscriber gets at most timeoutMs.
    static int Send(const CString& broadcastName, int timeoutMs = 1000);

    static CString SubscriberFolder(const CString& broadcastName);

private:
    std::function<void()> m_onExit;
    std::unique_ptr<LocalEndpoint> m_endpoint;
    CString m_path;
};
