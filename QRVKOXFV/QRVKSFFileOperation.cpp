/*
 * Copies, moves, links or deletes a list of paths on a worker thread while the calling thread
 * waits, shows progress and answers questions. mfRun confirms a deletion, then starts
 * QRVKSFFileWorker::run, which takes the sources one by one through deleteElement or element;
 * these use copyTree and removeTree where no rename or trash does the work. Both threads share the
 * worker's mutex, condition variable and outcome, and ask holds the worker until the loop in mfRun
 * has answered. A failed element is recorded and the next one follows; an abort ends the run.
 */
#include "QRVKOXFV/QRVKSFFileOperation.h"

#include "QRVKOXFV/QRVKOXFVModule.h"
#include "QRVKOXFV/QRVKSFStoreLocks.h"

#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/MfPath.h"
#include "platform/win/PosixFile.h"
#include "platform/win/ShellTrash.h"
#include "platform/win/StepPoint.h"
#include "store/QRVKDIDirSpaceLockFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

using Kind = QRVKSFFileOperation::Kind;

// How often the progress dialog is given the current element.
constexpr int kProgressMs = 50;

// The lock and owner files of a managed folder mark the process that holds it; a copy of them would
// be a mark nobody holds.
bool isProcessMark(const CString& name)
{
    return name == QRVKDIDirSpaceLockFile::kLockFileName || name == QRVKDIDirSpaceLockFile::kOwnerFileName;
}

std::optional<CString> canonicalPath(const CString& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.GetString(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return CString(resolved.get());
}

bool exists(const CString& path)
{
    struct stat st
    {
    };
    // lstat makes a link whose target is gone count as existing, since its name is taken all the
    // same.
    return ::lstat(path.GetString(), &st) == 0;
}

// "<base> (<n>)<ext>": the extension stays at the end, a leading dot is no extension.
CString numberedName(const CString& name, bool folder, int n)
{
    // "a.tar.gz" with 2 becomes "a.tar (2).gz", ".profile" becomes ".profile (2)", and a folder
    // "v1.2" keeps its dot and becomes "v1.2 (2)".
    const int dot = folder ? -1 : name.ReverseFind('.');
    const CString base = dot > 0 ? name.Left(dot) : name;
    const CString ext = dot > 0 ? name.Mid(dot) : CString();
    return CString::Formatted(MfQRVKOXFVLoadString(QRVKOXFV_IDS_COPYNAME), base.GetString(), n,
                              ext.GetString());
}

int setTimesAndMode(const CString& path, const struct stat& from, bool link)
{
    // A link gets only its own times: chmod follows links and would change the file behind it. The
    // mask 07777 drops the file-type bits, so 0100644 sets 0644.
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    if (::utimensat(AT_FDCWD, path.GetString(), times, link ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        return errno;
    }
    if (!link && ::chmod(path.GetString(), from.st_mode & 07777) != 0) {
        return errno;
    }
    return 0;
}

// Reads the whole list before the caller acts on it, so removeTree can delete entries without
// disturbing the reading and no directory stays open during the recursion. Leaving out "." and
// ".." keeps that recursion from running in circles.
std::vector<CString> folderEntries(const CString& path, int& error)
{
    std::vector<CString> names;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.GetString()));
    if (!dir) {
        error = errno;
        return names;
    }
    error = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

// The questions the worker asks and the calling thread answers.
struct Question
{
    enum class Kind
    {
        Error,
        YesNo,
        YesNoCancel
    } kind;
    CString text;
    int answer = 0;
    bool answered = false;
};

} // namespace

// The worker's side: the operation itself, one element after another.
class QRVKSFFileWorker
{
public:
    QRVKSFFileWorker(Kind kind, const CString& target, uint32_t options)
        : m_kind(kind), m_target(target), m_options(options)
    {
    }

    // Done on the worker thread.
    void run(const std::vector<CString>& sources);

    // The calling thread's side.
    std::mutex mutex;
    // Used both ways: the worker signals a question, a finished element or the end, the calling
    // thread an answer or a stop. Each side therefore checks its condition again after waking.
    std::condition_variable changed;
    // Points into the stack frame of ask and is set only while ask waits; read and written under
    // mutex.
    Question* pending = nullptr;
    bool done = false;
    std::atomic<bool> stop{false};
    std::atomic<int> finishedElements{0};
    bool tellEachElement = false; // wakes the calling thread as each element is over
    CString currentName;
    QRVKSFFileOperation::Outcome outcome;

private:
    int ask(Question::Kind kind, const CString& text);
    void fail(int formatId, const CString& path, const CString& reason);
    void failAccess(int formatId, const CString& path);
    bool stopped();

    void element(const CString& source);
    void deleteElement(const CString& source);
    // Copies source onto target (which must not exist, or, when merging, be a folder to merge into).
    int copyTree(const CString& source, const CString& target, bool replace,
                 std::set<std::pair<dev_t, ino_t>>& visited);
    int removeTree(const CString& path);
    // The real path of a folder, worked out once per operation: the target and the folder of the
    // sources are the same for all or most elements, and each working out reads every link on the way.
    std::optional<CString> realFolder(const CString& folder);

    std::map<CString, std::optional<CString>> m_realFolders;
    std::optional<bool> m_targetIsFolder;
    Kind m_kind;
    CString m_target;
    uint32_t m_options;
};

bool QRVKSFFileWorker::stopped()
{
    // Turns a stop into an abort only when an element is still to come; a cancel after the last
    // one has been completed leaves outcome.aborted false.
    if (stop.load()) {
        const std::lock_guard lock(mutex);
        outcome.aborted = true;
        return true;
    }
    return false;
}

// The mutex must not be held by the caller, as it is locked here. When stop is already set the
// wait ends at once without releasing the mutex, so the calling thread never sees the question and
// the answer is IDCANCEL: after a cancel no further boxes appear.
int QRVKSFFileWorker::ask(Question::Kind kind, const CString& text)
{
    Question question{kind, text};
    std::unique_lock lock(mutex);
    pending = &question;
    changed.notify_all();
    changed.wait(lock, [&] { return question.answered || stop.load(); });
    pending = nullptr;
    return question.answered ? question.answer : IDCANCEL;
}

void QRVKSFFileWorker::fail(int formatId, const CString& path, const CString& reason)
{
    {
        // The lock ends with this block because ask takes the same non-recursive mutex.
        const std::lock_guard lock(mutex);
        outcome.failed = true;
    }
    if (!(m_options & SFEXECOPT_NOERRORUI)) {
        ask(Question::Kind::Error,
            CString::Formatted(MfQRVKOXFVLoadString(formatId), path.GetString(), reason.GetString()));
    }
}

void QRVKSFFileWorker::failAccess(int formatId, const CString& path)
{
    {
        const std::lock_guard lock(mutex);
        outcome.failed = true;
    }
    if (!(m_options & SFEXECOPT_NOERRORUI)) {
        ask(Question::Kind::Error, CString::Formatted(MfQRVKOXFVLoadString(formatId), path.GetString()));
    }
}

void QRVKSFFileWorker::run(const std::vector<CString>& sources)
{
    for (const CString& source : sources) {
        if (stopped()) {
            // What a name at the target holds now is no result of the elements not reached.
            const std::lock_guard lock(mutex);
            for (auto left = std::find(sources.begin(), sources.end(), source); left != sources.end();
                 ++left) {
                outcome.skipped.insert(*left);
            }
            break;
        }
        {
            const std::lock_guard lock(mutex);
            currentName = MfPathGetFileName(source);
        }
        if (m_kind == Kind::Delete) {
            deleteElement(source);
        } else {
            element(source);
        }
        MfPassStep("files.element");
        // The count goes up after the element has written its part of the outcome, so mfRun reads
        // final values for whatever it counts as over.
        const std::lock_guard lock(mutex);
        ++finishedElements;
        if (tellEachElement) {
            changed.notify_all();
        }
    }
    const std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
}

void QRVKSFFileWorker::deleteElement(const CString& source)
{
    // removeTree takes a missing path for success, so a source that is not there has to be
    // reported here.
    if (!exists(source)) {
        fail(QRVKOXFV_IDS_CANNOTDELETE, source, CString(std::strerror(ENOENT)));
        return;
    }
    // Checked before both the trash and the removal: either would take the folder away from under
    // the process that holds it.
    if (!MfIsFreeOfLiveStore(source)) {
        failAccess(QRVKOXFV_IDS_CANNOTREMOVE, source);
        return;
    }
    if (m_options & SFEXECOPT_ALLOWUNDO) {
        if (const int error = MfMoveToTrash(source)) {
            fail(QRVKOXFV_IDS_CANNOTTRASH, source, CString(std::strerror(error)));
        }
        return;
    }
    if (const int error = removeTree(source)) {
        fail(QRVKOXFV_IDS_CANNOTDELETE, source, CString(std::strerror(error)));
    }
}

std::optional<CString> QRVKSFFileWorker::realFolder(const CString& folder)
{
    const auto known = m_realFolders.find(folder);
    if (known != m_realFolders.end()) {
        return known->second;
    }
    return m_realFolders.emplace(folder, canonicalPath(folder)).first->second;
}

void QRVKSFFileWorker::element(const CString& source)
{
    const int failId = m_kind == Kind::Move   ? QRVKOXFV_IDS_CANNOTMOVEBECAUSE
                       : m_kind == Kind::Link ? QRVKOXFV_IDS_CANNOTLINK
                                              : QRVKOXFV_IDS_CANNOTCOPY;
    struct stat st
    {
    };
    // The link itself is the element, so a link to a folder counts as no folder and is copied or
    // moved as a link.
    if (::lstat(source.GetString(), &st) != 0) {
        fail(failId, source, CString(std::strerror(errno)));
        return;
    }
    const bool folder = S_ISDIR(st.st_mode);
    const std::optional<CString> target = realFolder(m_target);
    if (target) {
        const std::lock_guard lock(mutex);
        outcome.realTarget = *target;
    }
    // Looked at once per operation, as its real path is.
    if (target && !m_targetIsFolder) {
        m_targetIsFolder = MfPathIsDirectory(*target);
    }
    if (!target || !*m_targetIsFolder) {
        fail(failId, source, CString(std::strerror(target ? ENOTDIR : errno)));
        return;
    }
    if (m_kind != Kind::Link && folder) {
        // Real paths are compared so that a link on the way cannot hide the nesting. Copying /a
        // into /a/b would go on finding its own output; a link placed there copies nothing and is
        // let through.
        const std::optional<CString> real = canonicalPath(source);
        if (real && MfPathIsSubFolder(*real, *target, true)) {
            fail(failId, source, MfQRVKOXFVLoadString(QRVKOXFV_IDS_INTOITSELF));
            return;
        }
    }
    // A live store may be copied, as copyTree leaves the process marks out, but not moved.
    if (m_kind == Kind::Move && !MfIsFreeOfLiveStore(source, st)) {
        failAccess(QRVKOXFV_IDS_CANNOTMOVE, source);
        return;
    }

    const CString name = MfPathGetFileName(source);
    CString destination = MfPathAdd(*target, name);
    const std::optional<CString> sourceParent = realFolder(MfPathRemove(source));
    const bool sameFolder = sourceParent && *sourceParent == *target;
    if (sameFolder && m_kind == Kind::Move) {
        return; // already there
    }
    // A move mostly finds the name free, which the rename that never replaces finds out by itself;
    // only a refused one looks at what the target holds and asks.
    if (m_kind == Kind::Move && MfRenameNoReplace(source, destination) == 0) {
        return;
    }
    bool replace = false;
    if (exists(destination)) {
        // Tried before the same-folder test, so copying /d/a.txt into /d makes "a (2).txt". If
        // that is taken too, "a (3).txt" follows; the check against INT_MAX keeps n from
        // overflowing.
        if (m_options & SFEXECOPT_AUTORENAME) {
            for (int n = 2; exists(destination); ++n) {
                if (n == INT_MAX) {
                    fail(failId, source, CString(std::strerror(EEXIST)));
                    return;
                }
                destination = MfPathAdd(*target, numberedName(name, folder, n));
            }
            const std::lock_guard lock(mutex);
            outcome.mappings[source] = destination;
        } else if (sameFolder) {
            fail(failId, source, MfQRVKOXFVLoadString(QRVKOXFV_IDS_SAMENAME));
            return;
        } else {
            const int answer = (m_options & SFEXECOPT_DONTPROMPTUSER)
                                   ? IDYES
                                   : ask(Question::Kind::YesNoCancel,
                                         CString::Formatted(MfQRVKOXFVLoadString(QRVKOXFV_IDS_CONFIRMREPLACE),
                                                            name.GetString()));
            // No leaves out this element only; Cancel also sets stop, which run sees before the
            // next one. Off the user-interface thread mfRun answers with Cancel, so there a taken
            // name ends the operation.
            if (answer != IDYES) {
                const std::lock_guard lock(mutex);
                outcome.skipped.insert(source);
                if (answer == IDCANCEL) {
                    outcome.aborted = true;
                    stop = true;
                }
                return; // both kept as they were
            }
            struct stat there
            {
            };
            ::lstat(destination.GetString(), &there);
            // A folder is merged only into a folder and a file replaces only something that is no
            // folder; a link replaces nothing.
            if (S_ISDIR(there.st_mode) != folder || m_kind == Kind::Link) {
                fail(failId, source, MfQRVKOXFVLoadString(QRVKOXFV_IDS_NAMEEXISTS));
                return;
            }
            replace = true;
        }
    }

    if (m_kind == Kind::Link) {
        if (::symlink(source.GetString(), destination.GetString()) != 0) {
            fail(failId, source, CString(std::strerror(errno)));
        }
        return;
    }
    // A file that replaces another on its own file system does so in one step: at no moment are
    // both names there, nor neither, whatever stops the program meanwhile. A read-only target is
    // left to the copy below, which refuses it.
    if (m_kind == Kind::Move && replace && !folder) {
        struct stat there
        {
        };
        if (::lstat(destination.GetString(), &there) == 0 && (there.st_mode & S_IWUSR) != 0) {
            const int error = ::rename(source.GetString(), destination.GetString()) == 0 ? 0 : errno;
            if (error == 0) {
                return;
            }
            if (error != EXDEV) {
                fail(failId, source, CString(std::strerror(error)));
                return;
            }
        }
    }
    if (m_kind == Kind::Move && !replace) {
        // The first attempt may have met a taken name that has since become a numbered one, so the
        // rename is tried again; its error also tells whether a copy is needed.
        const int error = MfRenameNoReplace(source, destination);
        if (error == 0) {
            return;
        }
        if (error != EXDEV) {
            fail(failId, source, CString(std::strerror(error)));
            return;
        }
    }
    // A copy, or a move that must copy: across file systems, or onto what the user agreed to replace.
    std::set<std::pair<dev_t, ino_t>> visited;
    const int error = copyTree(source, destination, replace, visited);
    if (error != 0) {
        if (!replace) {
            removeTree(destination); // our own unfinished copy; what was there before is not touched
        }
        if (error == ECANCELED) {
            const std::lock_guard lock(mutex);
            outcome.aborted = true;
        } else {
            fail(failId, source, CString(std::strerror(error)));
        }
        return;
    }
    // The source goes only once the copy is complete. If its removal fails, the copy stays and the
    // element counts as failed.
    if (m_kind == Kind::Move) {
        if (const int removeError = removeTree(source)) {
            fail(failId, source, CString(std::strerror(removeError)));
        }
    }
}

int QRVKSFFileWorker::copyTree(const CString& source, const CString& target, bool replace,
                               std::set<std::pair<dev_t, ino_t>>& visited)
{
    // Tested for every entry, so a cancel takes effect inside a large tree; a single file is
    // copied to its end first.
    if (stop.load()) {
        return ECANCELED;
    }
    struct stat st
    {
    };
    if (::lstat(source.GetString(), &st) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        std::array<char, PATH_MAX> buffer{};
        const ssize_t n = ::readlink(source.GetString(), buffer.data(), buffer.size());
        // readlink adds no terminator and cuts silently, so a full buffer is taken as too long.
        if (n < 0 || static_cast<size_t>(n) >= buffer.size()) {
            return n < 0 ? errno : ENAMETOOLONG;
        }
        const std::string linkTarget(buffer.data(), static_cast<size_t>(n));
        // symlink never overwrites, so the old file has to go first; a folder in its place is kept
        // and makes symlink fail.
        if (replace) {
            struct stat there
            {
            };
            if (::lstat(target.GetString(), &there) == 0 && !S_ISDIR(there.st_mode)) {
                ::unlink(target.GetString());
            }
        }
        if (::symlink(linkTarget.c_str(), target.GetString()) != 0) {
            return errno;
        }
        return setTimesAndMode(target, st, true);
    }
    if (S_ISREG(st.st_mode)) {
        return MfCopyKeepingTimes(source, target, !replace);
    }
    if (!S_ISDIR(st.st_mode)) {
        return EINVAL; // a device, socket or pipe: opening one could wait for ever
    }
    // Folders are told apart by device and inode, not by path. Links are not followed, so meeting
    // one again means the file system itself leads back, as a bind mount can.
    if (!visited.insert({st.st_dev, st.st_ino}).second) {
        return ELOOP;
    }
    struct stat there
    {
    };
    const bool merge = replace && ::lstat(target.GetString(), &there) == 0 && S_ISDIR(there.st_mode);
    // Mode 0700 lets the new folder be filled even when the source folder is read-only; the real
    // mode follows at the end.
    if (!merge && ::mkdir(target.GetString(), 0700) != 0) {
        return errno;
    }
    int error = 0;
    for (const CString& name : folderEntries(source, error)) {
        if (isProcessMark(name)) {
            continue;
        }
        const CString to = MfPathAdd(target, name);
        // The one consent covers the whole tree: entries on both sides are replaced or merged
        // without further questions, and those only in the target stay. An entry the target lacks
        // is created as new.
        if (const int child = copyTree(MfPathAdd(source, name), to, merge && exists(to), visited)) {
            return child;
        }
    }
    // A folder that cannot be opened gives an empty list, so its error is looked at after the
    // loop.
    if (error) {
        return error;
    }
    // Comes last, since adding entries changes the folder's modification time and a read-only mode
    // would stop them.
    return setTimesAndMode(target, st, false);
}

int QRVKSFFileWorker::removeTree(const CString& path)
{
    struct stat st
    {
    };
    if (::lstat(path.GetString(), &st) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    // A link is unlinked here and never followed, so what it points to is kept.
    if (!S_ISDIR(st.st_mode)) {
        return ::unlink(path.GetString()) == 0 ? 0 : errno;
    }
    int error = 0;
    for (const CString& name : folderEntries(path, error)) {
        if (const int child = removeTree(MfPathAdd(path, name))) {
            return child;
        }
    }
    if (error) {
        return error;
    }
    return ::rmdir(path.GetString()) == 0 ? 0 : errno;
}

QRVKSFFileOperation::QRVKSFFileOperation(Kind kind, std::vector<CString> sources, CString target,
                                         uint32_t options, OLE_HANDLE owner)
    : m_kind(kind), m_sources(std::move(sources)), m_target(std::move(target)), m_options(options),
      m_owner(owner)
{
}

CString QRVKSFFileOperation::mfResultPath(const CString& source, const Outcome& outcome) const
{
    // The order matters: a deleted source keeps its own path, a skipped one has none, and a
    // renamed one such as /s/a.txt gives "/t/a (2).txt" before the plain /t/a.txt is assumed.
    if (m_kind == Kind::Delete) {
        return source;
    }
    if (outcome.skipped.count(source) != 0) {
        return CString();
    }
    if (const auto mapped = outcome.mappings.find(source); mapped != outcome.mappings.end()) {
        return mapped->second;
    }
    const CString target =
        outcome.realTarget.IsEmpty() ? canonicalPath(m_target).value_or(m_target) : outcome.realTarget;
    return MfPathAdd(target, MfPathGetFileName(source));
}

QRVKSFFileOperation::Outcome QRVKSFFileOperation::mfRun(const Finished& finished)
{
    // Without an application object the cast gives null and thread() is not called. A plain
    // QCoreApplication does not count, because widgets need a QApplication.
    const bool onUserInterface = qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                                 QThread::currentThread() == QCoreApplication::instance()->thread();
    uint32_t options = m_options;
    if (!onUserInterface) {
        // No box can be shown off the user-interface thread: errors are only counted, and a question
        // gets the answer that changes nothing.
        options |= SFEXECOPT_NOERRORUI | SFEXECOPT_DONTPROGRESS;
    }
    if (m_kind == Kind::Delete && !(options & SFEXECOPT_DONTPROMPTUSER)) {
        const bool trash = (options & SFEXECOPT_ALLOWUNDO) != 0;
        const CString text =
            m_sources.size() == 1
                ? CString::Formatted(
                      MfQRVKOXFVLoadString(trash ? QRVKOXFV_IDS_CONFIRMTRASH1 : QRVKOXFV_IDS_CONFIRMDELETE1),
                      MfPathGetFileName(m_sources.front()).GetString())
                : CString::Formatted(
                      MfQRVKOXFVLoadString(trash ? QRVKOXFV_IDS_CONFIRMTRASHN : QRVKOXFV_IDS_CONFIRMDELETEN),
                      static_cast<int>(m_sources.size()));
        // Off the user-interface thread a deletion that still wants a confirmation is aborted
        // before anything is touched; such a caller has to pass SFEXECOPT_DONTPROMPTUSER.
        if (!onUserInterface || MfAskYesNoMsg(text) != IDYES) {
            Outcome outcome;
            outcome.aborted = true;
            return outcome;
        }
    }

    QPointer<QWidget> disabled;
    if (onUserInterface) {
        if (auto* window = qobject_cast<QWidget*>(MfGetWindowFromHandle(m_owner))) {
            // Only a window that was enabled is disabled, and so only that one is enabled again.
            // The QPointer turns null if the window is destroyed meanwhile.
            if (window->window()->isEnabled()) {
                disabled = window->window();
                disabled->setEnabled(false);
            }
        }
    }
    MCProgressDlg* progress = nullptr;
    if (!(options & SFEXECOPT_DONTPROGRESS)) {
        progress = MCProgressDlg::MfCreate(nullptr, 1);
        progress->mfSetMinMax(0, static_cast<int32_t>(m_sources.size()));
    }
    const int stepId = m_kind == Kind::Delete ? QRVKOXFV_IDS_DELETING
                       : m_kind == Kind::Move ? QRVKOXFV_IDS_MOVING
                                              : QRVKOXFV_IDS_COPYING;
    const CString step = MfQRVKOXFVLoadString(stepId);

    QRVKSFFileWorker worker(m_kind, m_target, options);
    worker.tellEachElement = static_cast<bool>(finished);
    size_t told = 0;
    // Tells the elements over since last time; called and returns with the lock held.
    const auto tell = [&](std::unique_lock<std::mutex>& lock, size_t over) {
        // The outcome is read under the lock, then the callback runs without it so that the worker
        // can go on. With told at 3 and over at 5, the elements 3 and 4 are told; each index comes
        // once and in order.
        std::vector<std::pair<size_t, CString>> results;
        for (; told < over; ++told) {
            results.emplace_back(told, mfResultPath(m_sources[told], worker.outcome));
        }
        lock.unlock();
        for (const auto& [index, result] : results) {
            finished(index, result);
        }
        lock.lock();
    };
    // The dialog draws what it is given, which costs more than an element.
    QElapsedTimer shown;
    std::thread thread([&] { worker.run(m_sources); });
    std::unique_lock lock(worker.mutex);
    while (!worker.done) {
        // pending stays set until the worker wakes and clears it; the test of answered keeps the
        // same question from being put twice.
        if (Question* question = worker.pending; question && !question->answered) {
            const CString text = question->text;
            const Question::Kind kind = question->kind;
            lock.unlock();
            int answer = IDOK;
            if (kind == Question::Kind::Error) {
                if (!(options & SFEXECOPT_NOERRORUI)) {
                    MfPutErrorMsg(text);
                }
            } else if (!onUserInterface) {
                answer = kind == Question::Kind::YesNo ? IDNO : IDCANCEL;
            } else {
                answer = kind == Question::Kind::YesNo ? MfAskYesNoMsg(text) : MfAskYesNoCancelMsg(text);
            }
            lock.lock();
            question->answer = answer;
            question->answered = true;
            worker.changed.notify_all();
            continue;
        }
        if (progress && (!shown.isValid() || shown.elapsed() >= kProgressMs)) {
            shown.start();
            const CString text = step + " " + worker.currentName;
            const int32_t position = worker.finishedElements.load();
            lock.unlock();
            progress->mfSetMessage(text, position);
            if (progress->mfIsCancel()) {
                worker.stop = true;
                worker.changed.notify_all();
            }
            lock.lock();
        }
        if (const auto over = static_cast<size_t>(worker.finishedElements.load()); finished && told < over) {
            tell(lock, over);
            // The lock was released during the callback, so done and pending are looked at again
            // before waiting; a signal sent meanwhile would otherwise be noticed only after the
            // timeout.
            continue;
        }
        // The timeout keeps the dialog and its cancel button served during a long element.
        worker.changed.wait_for(lock, std::chrono::milliseconds(kProgressMs));
    }
    lock.unlock();
    thread.join();
    if (progress) {
        progress->DestroyWindow();
    }
    if (disabled) {
        disabled->setEnabled(true);
    }
    if (finished) {
        lock.lock();
        // The loop can end with elements not yet told. Those never reached are told as well, so
        // finished is called once for every source.
        tell(lock, m_sources.size());
    }
    return worker.outcome;
}
