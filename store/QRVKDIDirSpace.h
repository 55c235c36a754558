// A managed folder inside this process: a directory space, named by a 16-bit id, that knows the
// folder, keeps its lock and owner files while it lives and opens the folder's database on first
// use. One space per folder and thread, handed out by a process-wide registry; a space is used by
// the thread that made it only, and deletes itself when its last reference goes
// (QRVKDIDirSpacePtr holds one).
//
// Ids are atoms of the folder's normalised path, so they are valid in this process only. The master
// space (id 0xFFFF, no atom) stands for the master database in the master folder.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"
#include "settings/QRVKDIControlFile.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class COleDateTime;
class MCArrayDWORD;
class MCArrayTCHARPATH;
class MCObCollection;
class QRVKDBConnection;
class QRVKDIDirSpaceLockFile;

class QRVKDIDirSpace : public CObject
{
    DECLARE_DYNAMIC(QRVKDIDirSpace)
public:
    // The extensions of the store's files, with their dots.
    static constexpr const char* MMVCFILE_EXT = ".6BC3962E_892C_4afb_A914_EEDAE7E7DB28";
    static constexpr const char* MMDBFILE_EXT = ".00AE722F_3939_47ED_AD8C_0BA7F7F8A42B";
    static constexpr const char* MMMASTERDBFILE_EXT = ".9A5C5BE4-E1D0-4EAA-A953-B89A3C6F879C";
    static constexpr const char* MMINIFILE_EXT = QRVKDIControlFile::MMINIFILE_EXT;
    static constexpr const char* MMDIRLOCK_EXT = ".F3781477-381D-4c63-996A-6879ABED947D";
    // Written by no module, but files carrying it go with the control files.
    static constexpr const char* kRetiredControlExt = ".F8966A08_311B_492b_B90F_B8A603C20D8D";

    static constexpr const char* kDatabaseFileName = ".qrvk.qrvkinfo.00AE722F_3939_47ED_AD8C_0BA7F7F8A42B";
    static constexpr const char* kMasterDatabaseFileName =
        ".qrvk.masterinfo.9A5C5BE4-E1D0-4EAA-A953-B89A3C6F879C";
    static constexpr const char* kDatabaseTemplateName = "qrvk.qrvkinfotemplate.mdb";
    static constexpr const char* kMasterTemplateName = "qrvk.masterinfotemplate.mdb";

    static constexpr WORD kMasterDirSpaceId = 0xFFFF;

    // The calling thread's space of the folder, made when missing; the space's folder text becomes
    // path as given (trimmed). No reference is added: the caller takes one. An empty path, or a full
    // atom table, raises CInvalidArgException, so no space ever stands for the current folder.
    static QRVKDIDirSpace* MfGetDirSpace(const char* path);
    // The calling thread's space of the id (kMasterDirSpaceId: the master space), made from the
    // atom's path when missing. An id that names no folder raises CInvalidArgException.
    static QRVKDIDirSpace* MfGetDirSpace(WORD id);
    // The id MfGetDirSpace(path) gives, without making a space (and so without touching the
    // folder's control files). Raises as MfGetDirSpace(path) does.
    static WORD MfGetDirSpaceId(const char* path);
    // The text a folder path is known by: trimmed, absolute, without empty, "." or ".." components
    // and without a trailing "/" (the root stays "/"). Letter case is kept.
    static CString MfNormalizeDirPath(const char* path);
    // ids = the ids of the folders named by the MCStringObject members of paths, plus
    // kMasterDirSpaceId when addMaster is set; sorted, each once (so the master id comes last).
    static void MfCreateDirSpaceArray(MCArrayDWORD& ids, MCObCollection* paths, int addMaster);

    static void MfSetMasterPath(const char* folder);
    static void MfSetTemplatePath(const char* folder);
    static CString MfGetMasterPath();
    static CString MfGetTemplatePath();

    // Deletes the control files of folder (and, with subFolders, of every folder below it, never
    // through a symbolic link): first every lock and owner file, then the databases with their
    // rollback journals, the combination lists, the folder settings files and the retired control
    // files. Master databases stay. A held lock file raises CFileException (sharingViolation)
    // before any database goes; the first other failure raises its CFileException, and what was
    // deleted before stays deleted.
    static void MfRemoveDirSpaceFiles(const char* folder, int subFolders);
    // Removes the stale lock and owner files of the folder tree; 1 when no directory space of any
    // process (this one included) holds the folder or a folder below it. A held one stops the walk:
    // with throwError its CFileException is raised, else the result is 0.
    static int MfIsRemoveDir(const char* folder, int throwError);
    // Marks a control file; control files are hidden by their names on this system.
    static void MfSetControlFileAttrib(const char* file);

    // 1 when the file is no document: a control file of the store, a database, lock or temporary
    // file (by extension, ASCII case ignored), or hidden, system or temporary by its attributes.
    // A name starting with "." is hidden whatever the attributes say (0 tests the name alone).
    static int mfIsNoTargetExt(const char* file, DWORD attributes);

    operator WORD() const { return m_wId; }
    WORD mfGetId() const { return m_wId; }
    DWORD mfGetThreadId() const { return m_dwThreadId; }
    // The database connection of this space's thread, opened on first use: the folder database is
    // made from its template when missing and brought up to date. When the space could not take the
    // folder's lock file, the connection reads but refuses every write with a text naming the folder
    // and the reason.
    QRVKDBConnection* mfGetConnection();
    operator QRVKDBConnection*() { return mfGetConnection(); }
    QRVKDBConnection* operator->() { return mfGetConnection(); }

    int mfIsMasterDirSpace() const { return m_wId == kMasterDirSpaceId; }
    // The master folder for the master space, else the folder text last given on this thread (the
    // normalised path when the space was only ever asked for by id).
    CString& mfGetDir(CString& out) const;
    // The file name and extension of name (any folder part dropped) in this space's folder.
    CString& mfGetFullPathName(const char* name, CString& out) const;
    // Appends (after emptying out unless append is set) one record per document of the folder that
    // matches pattern (wildcards of the platform matcher; a pattern holding "/" matches nothing)
    // and whose local last-write day lies from the day of from up to the day of to, both whole days
    // included. Folders, symbolic links to folders and other non-files and every name
    // mfIsNoTargetExt refuses are left out. Records are in name order (MfCompareListingNames of the
    // platform's file layer; appended ones after those out held) and carry the exact name, its bytes
    // as the disk has them. from is set to the start of its day, to to 23:59:59 of its day.
    // With unreadable given, the listing is one a caller may drop records by: a folder that is there
    // but cannot be read raises CFileException, and the names of entries that are there but whose
    // attributes cannot be read go to unreadable (in name order) instead of vanishing.
    void mfFindFile(const char* pattern, MCArrayTCHARPATH& out, int append, COleDateTime* from,
                    COleDateTime* to, std::vector<CString>* unreadable = nullptr);
    // One document of mfListFiles: its exact name, size, local last-write time as an OLE date and
    // attributes, as mfFindFile's records carry them.
    struct ListedFile
    {
        CString name;
        double size;
        double date;
        uint32_t attributes;
    };
    // mfFindFile's documents of the whole folder ("*", no days), in the same order, without the copy
    // into records of a fixed size: a first scan of a big folder reads them once.
    std::vector<ListedFile> mfListFiles(std::vector<CString>* unreadable = nullptr);
    // The document of exactly that name as mfListFiles would list it, read by its name alone, or
    // none (no such document, a name that is no plain file name, one mfIsNoTargetExt refuses): a
    // search that found a few rows need not list a big folder to see which are on disk.
    std::optional<ListedFile> mfStatFile(const CString& name);
    // out = the ids of the folder's sub-folders, hidden ones included, symbolic links left out, in
    // name order; empty for the master space.
    void mfFindDir(MCArrayDWORD& out);
    // 1 for the master space; else 1 when the folder database file exists.
    int mfIsDBExist();
    // The owner-file path of the lock files, empty when the space keeps none.
    CString mfGetOwnerFile() const;
    // The lock-file object, or null when the space keeps none (the master space without a master
    // folder).
    const QRVKDIDirSpaceLockFile* mfGetLockFile() const { return m_pLockFile.get(); }

    void mfAddRef() { ++m_nRef; }
    // Drops a reference; the last one deletes the space, its lock files and its connection
    // reference.
    void mfRelease();
    int mfGetRef() const { return m_nRef; }

protected:
    // Spaces come from MfGetDirSpace only.
    QRVKDIDirSpace(WORD id, const char* folder);
    ~QRVKDIDirSpace() override;

private:
    struct Registry;
    static Registry& MfRegistry();
    // Guards the registry, the making and deleting of spaces with their lock files, and the making
    // of databases from templates.
    static std::recursive_mutex& MfRegistryLock();
    // Makes the database at path from the template when no database is there.
    void mfMakeDatabase(const CString& path) const;
    // Why the folder may not be written (its lock file could not be taken), or empty.
    CString mfWriteRefusal() const;

    int m_nRef = 0;
    DWORD m_dwThreadId;
    WORD m_wId;
    QRVKDBConnection* m_pConnection = nullptr;
    std::unique_ptr<QRVKDIDirSpaceLockFile> m_pLockFile;
    CString m_strDir;
};
