// Opening a space's database. A folder database is made by copying its template under a temporary
// name and publishing it under the real name without replacing anything, so a process killed
// mid-copy leaves no half database under that name, and two processes making the same folder's
// database at once end with one database that both use.
#include "store/QRVKDIDirSpace.h"

#include "COMDLL/MfPath.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBError.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"
#include "platform/win/ReplacingFile.h"
#include "store/QRVKDIDirSpaceLockFile.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The table the code adds to databases made from templates that lack it. Its columns are those of
// the schema file's T_SRCHTXT, with TEXT affinity, so stored text comes back as it was written.
constexpr const char* kCreateSearchText =
    "CREATE TABLE IF NOT EXISTS T_SRCHTXT (DBL_ID double PRIMARY KEY, STR_SRCHTXT text, "
    "STR_SRCHTXT_SEARCH text)";
constexpr const char* kSearchTextSeed = "SELECT * FROM T_PMASTER WHERE STR_TBLNAME = 'T_SRCHTXT'";

class ConnectionHold
{
public:
    explicit ConnectionHold(QRVKDBConnection* connection) : m_connection(connection)
    {
        m_connection->mfAddRef();
    }
    ~ConnectionHold() { m_connection->mfRelease(); }
    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;

private:
    QRVKDBConnection* m_connection;
};

bool isFile(const CString& path)
{
    struct stat st = {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const CString& path)
{
    struct stat st = {};
    return ::lstat(path, &st) == 0;
}

// Copies the template's bytes to a hidden temporary file beside target and publishes it under
// target unless something is there by then (another process made it first: that one is used).
void publishCopy(const CString& templatePath, const CString& target)
{
    const int in = ::open(templatePath, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        CFileException::ThrowOsError(errno, templatePath);
    }
    const std::unique_ptr<int, void (*)(int*)> closer(new int(in), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    ReplacingFile out(target);
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), 1 << 16);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            CFileException::ThrowOsError(errno, templatePath);
        }
        if (n == 0) {
            break;
        }
        out.Write(buffer.get(), static_cast<uint32_t>(n));
    }
    try {
        out.Commit(false);
    } catch (const CFileException& e) {
        if (e.m_lOsError != EEXIST) {
            throw;
        }
    }
}

// A file in the database's place that holds none of the store's tables (an empty file, another
// program's database) is refused like a damaged one: tables made in it would pass for a new, empty
// folder database and hide what the file was.
void requireStoreSchema(QRVKDBConnection* connection)
{
    QRVKDBRecordset tables(connection);
    tables.mfOpenRecordset("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'T_PMASTER'", 0);
    if (tables.mfEOF()) {
        MfNoteDamagedDatabase(connection->mfGetHandle(), "it holds none of the documents' tables",
                              SQLITE_NOTADB);
        MfThrowDamagedDatabase(connection->mfGetHandle());
    }
}

bool hasSearchTextSeed(QRVKDBConnection* connection)
{
    QRVKDBRecordset seed(connection);
    seed.mfOpenRecordset(kSearchTextSeed, 0);
    return !seed.mfEOF();
}

// Adds T_SRCHTXT and its key seed where they are missing. Under the update lock, and tested again
// there, so that processes opening one old database at once add them once.
void upgradeSchema(QRVKDBConnection* connection)
{
    if (hasSearchTextSeed(connection)) {
        return;
    }
    QRVKDBTrans scope(connection);
    scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    if (!hasSearchTextSeed(connection)) {
        connection->mfExecute(kCreateSearchText);
        connection->mfExecute("INSERT INTO T_PMASTER (STR_TBLNAME, DBL_SEED) VALUES ('T_SRCHTXT', 0.0)");
    }
    scope.mfCommitTrans();
}

} // namespace

void QRVKDIDirSpace::mfMakeDatabase(const CString& path) const
{
    const CString templateFolder = MfGetTemplatePath();
    if (templateFolder.IsEmpty()) {
        throw CFileException(CFileException::fileNotFound, ENOENT,
                             mfIsMasterDirSpace() ? kMasterTemplateName : kDatabaseTemplateName);
    }
    const CString templatePath =
        MfPathAdd(templateFolder, mfIsMasterDirSpace() ? kMasterTemplateName : kDatabaseTemplateName);
    // A journal without its database is left from a database removed by hand; SQLite would take it
    // for the new database's and play its pages into it.
    const CString journal = path + "-journal";
    if (!exists(path) && exists(journal) && ::unlink(journal) != 0 && errno != ENOENT) {
        CFileException::ThrowOsError(errno, journal);
    }
    publishCopy(templatePath, path);
    if (!mfIsMasterDirSpace()) {
        MfSetControlFileAttrib(path);
    }
}

QRVKDBConnection* QRVKDIDirSpace::mfGetConnection()
{
    if (m_pConnection) {
        return m_pConnection;
    }
    if (mfIsMasterDirSpace() && MfGetMasterPath().IsEmpty()) {
        throw CFileException(CFileException::badPath, ENOENT, kMasterDatabaseFileName);
    }
    CString path;
    mfGetFullPathName(mfIsMasterDirSpace() ? kMasterDatabaseFileName : kDatabaseFileName, path);
    const CString connectString = QRVKDBConnection::MfMakeConnectString(path);
    QRVKDBConnection* connection = QRVKDBConnection::MfGetDBElement(connectString, m_dwThreadId);
    const ConnectionHold hold(connection);
    {
        const std::lock_guard lock(MfRegistryLock());
        if (!connection->mfIsOpened() && !isFile(path)) {
            mfMakeDatabase(path);
        }
        QRVKDBConnection::MfOpenAndAttachDB(connectString, "Admin", "", m_dwThreadId);
    }
    requireStoreSchema(connection);
    // A folder whose lock file could not be taken is not written: no other process could see that
    // this one holds it, and one that removes the folder's control files would not wait for it.
    // Reading goes on. The upgrade is a write too, so it waits for a space that holds the folder.
    connection->mfRefuseWrites(mfWriteRefusal());
    // Outside the registry lock: waiting for another thread's update lock while holding it could
    // keep that thread from ever finishing.
    if (!connection->mfRefusesWrites()) {
        upgradeSchema(connection);
    }
    connection->mfAddRef();
    m_pConnection = connection;
    return m_pConnection;
}

CString QRVKDIDirSpace::mfWriteRefusal() const
{
    if (!m_pLockFile || m_pLockFile->mfIsLocked()) {
        return CString();
    }
    const CString lockFile = m_pLockFile->mfGetLockFile();
    const std::string folder = std::filesystem::path(lockFile.str()).parent_path().string();
    const std::string reason =
        std::error_code(m_pLockFile->mfGetLockError(), std::generic_category()).message();
    return CString::Formatted("The folder \"%s\" is not written: its lock file cannot be taken (%s).",
                              folder.c_str(), reason.c_str());
}

int QRVKDIDirSpace::mfIsDBExist()
{
    if (mfIsMasterDirSpace()) {
        return 1;
    }
    CString path;
    return isFile(mfGetFullPathName(kDatabaseFileName, path)) ? 1 : 0;
}
