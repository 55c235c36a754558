// Helpers run as another account. That account must be able to load the test program wherever the
// checkout lies, a home folder closed to others included, so what it cannot reach in place (the
// program, the build's libraries, a sanitizer's suppressions file) is copied into one folder of this
// process that everyone may enter, and the helper loads its libraries from there first.
#include "tests/support/HelperProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* kOtherUser = "nobody";

struct Account
{
    uid_t uid;
    gid_t gid;
};

std::optional<Account> otherAccount()
{
    static const std::optional<Account> account = []() -> std::optional<Account> {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwnam_r(kOtherUser, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
            return std::nullopt;
        }
        return Account{found->pw_uid, found->pw_gid};
    }();
    return account;
}

// Whether any account may reach path by its mode bits: every folder above it searchable by others,
// the file itself readable (and runnable, for a program) by them.
bool othersReach(const QString& path, bool program = false)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        return false;
    }
    struct stat st
    {
    };
    if (::stat(canonical.toLocal8Bit().constData(), &st) != 0 || !(st.st_mode & S_IROTH) ||
        (program && !(st.st_mode & S_IXOTH))) {
        return false;
    }
    for (QDir dir = QFileInfo(canonical).dir();; dir.cdUp()) {
        if (::stat(dir.path().toLocal8Bit().constData(), &st) != 0 || !(st.st_mode & S_IXOTH)) {
            return false;
        }
        if (dir.isRoot()) {
            return true;
        }
    }
}

// The folder every account may enter, made once per test process and removed at its end.
QString sharedFolder()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        QString base = QDir::tempPath();
        if (!othersReach(base + "/.")) {
            base = "/tmp";
        }
        auto dir = std::make_unique<QTemporaryDir>(base + "/qrvk-other-user-XXXXXX");
        if (!dir->isValid() || ::chmod(dir->path().toLocal8Bit().constData(), 0755) != 0) {
            ADD_FAILURE() << "cannot make a folder for another user in " << base.toStdString();
        }
        return dir;
    }();
    return folder->isValid() ? folder->path() : QString();
}

// path itself when others reach it, else its copy in the shared folder (made once).
QString reachableCopy(const QString& path, bool program = false)
{
    if (othersReach(path, program)) {
        return path;
    }
    const QString copy = sharedFolder() + "/" + QFileInfo(path).fileName();
    if (!QFile::exists(copy) && !QFile::copy(path, copy)) {
        ADD_FAILURE() << "cannot copy " << path.toStdString() << " for another user";
    }
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ReadOther |
                                    (program ? QFileDevice::ExeOther : QFileDevice::Permissions()));
    return copy;
}

// Copies of the loaded libraries the other user cannot reach, beside each other in the shared
// folder, so that a search of that folder finds every one of them.
void shareLoadedLibraries()
{
    std::vector<QString> loaded;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] == '/') {
                static_cast<std::vector<QString>*>(data)->push_back(QString::fromLocal8Bit(info->dlpi_name));
            }
            return 0;
        },
        &loaded);
    for (const QString& library : loaded) {
        // A plug-in loaded from a folder since removed is not what a new process loads at its start.
        if (QFileInfo::exists(library)) {
            reachableCopy(library);
        }
    }
}

// A sanitizer's option list with each suppressions file replaced by one the other user can read.
QString withReachableSuppressions(const QString& options)
{
    QStringList items = options.split(':');
    for (QString& item : items) {
        const QString key = "suppressions=";
        if (item.startsWith(key)) {
            item = key + reachableCopy(item.mid(key.size()));
        }
    }
    return items.join(':');
}

} // namespace

QString MfOtherUserUnavailable()
{
    if (::geteuid() != 0) {
        return QString("running a helper as another user takes root; these tests run as uid %1")
            .arg(::geteuid());
    }
    if (!otherAccount()) {
        return QString("the password database has no account \"%1\"").arg(kOtherUser);
    }
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) {
        return "setpriv (util-linux) is missing";
    }
    return QString();
}

uid_t MfOtherUserUid()
{
    return otherAccount() ? otherAccount()->uid : static_cast<uid_t>(-1);
}

gid_t MfOtherUserGid()
{
    return otherAccount() ? otherAccount()->gid : static_cast<gid_t>(-1);
}

QString MfMakeOtherUserFolder()
{
    static std::atomic<int> serial{0};
    const QString folder = sharedFolder() + QString("/home-%1").arg(++serial);
    const QByteArray path = folder.toLocal8Bit();
    if (::mkdir(path.constData(), 0700) != 0 ||
        ::chown(path.constData(), MfOtherUserUid(), MfOtherUserGid()) != 0) {
        ADD_FAILURE() << "cannot make a folder of " << kOtherUser << " at " << path.constData();
    }
    return folder;
}

HelperProcess::HelperProcess(const QString& name, const QStringList& args, const AsOtherUser& as)
    : m_process(new QProcess)
{
    const QString unavailable = MfOtherUserUnavailable();
    if (!unavailable.isEmpty()) {
        ADD_FAILURE() << "helper " << name.toStdString()
                      << " cannot run as another user: " << unavailable.toStdString();
        return;
    }
    const QString program = reachableCopy(QCoreApplication::applicationFilePath(), true);
    shareLoadedLibraries();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", as.runtimeFolder);
    env.insert("HOME", as.runtimeFolder);
    const QString libraries = env.value("LD_LIBRARY_PATH");
    env.insert("LD_LIBRARY_PATH", sharedFolder() + (libraries.isEmpty() ? QString() : ":" + libraries));
    for (const char* sanitizer : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (env.contains(sanitizer)) {
            env.insert(sanitizer, withReachableSuppressions(env.value(sanitizer)));
        }
    }
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(sharedFolder());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start("setpriv", QStringList{QString("--reuid=%1").arg(MfOtherUserUid()),
                                            QString("--regid=%1").arg(MfOtherUserGid()), "--clear-groups",
                                            "--", program, "--qrvk-helper=" + name} +
                                    args);
    EXPECT_TRUE(m_process->waitForStarted(10000))
        << "helper " << name.toStdString() << " did not start as " << kOtherUser;
}
