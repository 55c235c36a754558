/*
 * Turns a document path into the folder's space and a collection of member records. The path is
 * split first, the folder part finds the space, and the extension then picks one of two ways: a
 * single record loaded or created in a transaction, or a list resolved against the folder's
 * records. Both fill files as their last step, so an exception on the way leaves it empty.
 */
#include "viewer/common/QRVKDWDocumentLoader.h"

#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <memory>

namespace {

// Folder and name of path; a path without a name part cannot be a document.
void splitPath(const CString& path, CString& folder, CString& name)
{
    const QString text = path.ToQString();
    const int slash = text.lastIndexOf('/');
    // "/a/b.txt" gives "/a" and "b.txt", "/b.txt" gives "/", and a bare "b.txt" gives "."; "/a/"
    // has an empty name and raises below.
    folder = CString::FromQString(slash < 0 ? QStringLiteral(".") : text.left(slash == 0 ? 1 : slash));
    name = CString::FromQString(text.mid(slash + 1));
    if (name.IsEmpty()) {
        throw CInvalidArgException(CString("The document path names no file: ") + path);
    }
}

} // namespace

bool QRVKDWDocumentLoader::MfIsCombinationList(const CString& path)
{
    return path.ToQString().endsWith(QString::fromLatin1(QRVKDIDirSpace::MMVCFILE_EXT), Qt::CaseInsensitive);
}

void QRVKDWDocumentLoader::MfLoadMembers(const CString& path, QRVKDIDirSpacePtr& space, MCObCollection& files)
{
    files.mfEmpty();
    CString folder;
    CString name;
    splitPath(path, folder, name);
    QRVKDIDirSpace* const found = QRVKDIDirSpace::MfGetDirSpace(folder);
    if (found != space.get()) {
        space = found;
    }
    const WORD id = space->mfGetId();

    if (!MfIsCombinationList(path)) {
        auto file = std::make_unique<QRVKDI_T_File>(id);
        file->mfSetFileName(name);
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        file->mfDoCreateOrLoadFileInfoSQL();
        trans.mfCommitTrans();
        // Released only after the commit: until then the unique_ptr frees the record if loading or
        // committing throws.
        files.mfAdd(file.release());
        return;
    }

    MCObCollection rows;
    QRVKDI_T_File(id).mfLoadRecords(rows, nullptr, nullptr, 0);
    QRVKDI_T_FileVC combination(id);
    // The list stays as it is, also when it names nothing now: it is the main program's to tidy.
    combination.mfLoadSetting(path, &rows, 0, 1);
    files.mfMoveAdd(combination.mfGetT_Files());
}
