// One running instance per name, across the processes of this user: a lock file held with flock
// marks the instance, and its endpoint beside it answers second starts and takes "raise" and "close".
// The main program, the FTP server and each viewer document use it with their own names.
#pragma once

#include "platform/ipc/LocalEndpoint.h"
#include "platform/mfc/CString.h"

#include <functional>
#include <memory>

class SingleInstance
{
public:
    enum class Claim
    {
        First,
        Running
    };
    // Commands a running instance accepts (besides "ping", which only answers).
    static constexpr const char* kRaise = "raise";
    static constexpr const char* kClose = "close";

    explicit SingleInstance(CString instanceName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the name: First when this process holds it from now on and its endpoint answers;
    // Running when a live process holds it. A holder that does not answer yet is waited for up to
    // waitMs; a lock whose holder has died is taken over. Raises CFileException when the runtime
    // folder is unsafe or the endpoint cannot be made.
    Claim TryClaim(int waitMs = 2000);
    bool IsFirst() const { return m_lockFd >= 0; }

    // Where accepted commands go, on the thread that claimed, after the sender has its answer.
    void SetCommandHandler(std::function<void(const CString& command)> handler);

    // Whether a live instance of the name answers. Meant for other processes: the holder's endpoint
    // answers on its own event loop, so the holder asking itself waits out the time-out. These two
    // raise CFileException when the runtime folder is unsafe.
    static bool IsRunning(const CString& instanceName, int timeoutMs = 1000);
    // Sends "raise", "close" or another command to the running instance; true when it accepted it.
    static bool Send(const CString& instanceName, const CString& command, int timeoutMs = 1000);

    // Where the instance's files live (for tests and diagnostics).
    static CString LockPath(const CString& instanceName);
    static CString EndpointPath(const CString& instanceName);

private:
    bool tryLock();
    void release();
    CString answer(const CString& command);

    CString m_name;
    int m_lockFd = -1;
    CString m_lockPath;
    std::function<void(const CString&)> m_handler;
    std::unique_ptr<LocalEndpoint> m_endpoint;
};
