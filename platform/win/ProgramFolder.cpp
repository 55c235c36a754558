/*
 * Works out the program folder on each call from three sources, tried in turn: a folder set in the
 * process, the environment variable, the running executable's path. The set folder is shared
 * state, read and replaced only under the mutex.
 */
#include "platform/win/ProgramFolder.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

CString& overrideFolder()
{
    static CString folder;
    return folder;
}

CString withSlash(CString folder)
{
    // Empty stays empty instead of becoming "/", so that setting an empty folder brings back the
    // default.
    if (!folder.IsEmpty() && folder.Right(1) != "/") {
        folder += '/';
    }
    return folder;
}

CString executableFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) {
        return "./";
    }
    // readlink adds no terminator, so its count sets the length; "/opt/x/tool" then gives
    // "/opt/x/".
    path.resize(static_cast<size_t>(n));
    return CString(path.substr(0, path.rfind('/') + 1));
}

} // namespace

CString MfGetProgramFolder()
{
    {
        const std::lock_guard lock(folderMutex());
        if (!overrideFolder().IsEmpty()) {
            return overrideFolder();
        }
    }
    if (const char* env = std::getenv("QRVK_PROGRAM_DIR"); env && *env) {
        return withSlash(env);
    }
    static const CString folder = executableFolder();
    return folder;
}

void MfSetProgramFolder(const CString& folder)
{
    const std::lock_guard lock(folderMutex());
    overrideFolder() = withSlash(folder);
}
