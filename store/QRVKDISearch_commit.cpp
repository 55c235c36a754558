// Recording the results that exist only on disk: each gets a key and its row, one update-locked
// transaction per run of results of the same folder, under a progress dialog that can cancel.
#include "store/QRVKDISearch.h"

#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"

#include <memory>
#include <vector>

namespace {

// The progress dialog for the time of the call, also when a database error ends it: a dialog left
// open would hold back every posted event of the program.
struct ProgressScope
{
    MCProgressDlg* dialog;
    ~ProgressScope() { dialog->DestroyWindow(); }
};

// The transaction of one run of results of one folder, and the records it gave keys to.
class FolderRun
{
public:
    bool IsFor(WORD dirSpace) const { return m_trans && m_dirSpace == dirSpace; }

    void Begin(WORD dirSpace)
    {
        Commit();
        m_space = QRVKDIDirSpace::MfGetDirSpace(dirSpace);
        m_trans = std::make_unique<QRVKDBTrans>(m_space->mfGetConnection());
        m_trans->mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        m_dirSpace = dirSpace;
    }

    void Record(QRVKDI_T_File* file)
    {
        m_keyed.push_back(file);
        file->mfSetAutoPrimaryKey();
        file->mfDoInsertSQL();
        file->mfReleaseDirSpace();
    }

    void Commit()
    {
        if (m_trans) {
            m_trans->mfCommitTrans();
        }
        m_keyed.clear();
        m_trans.reset();
        m_space.reset();
    }

    // Ended by an error: the rows are rolled back, so their records are disk-only again.
    ~FolderRun()
    {
        for (QRVKDI_T_File* file : m_keyed) {
            file->mfSetPrimaryKey(QRVKDISearch::kDiskOnlyKey);
            file->mfReleaseDirSpace();
        }
    }

private:
    WORD m_dirSpace = 0;
    QRVKDIDirSpacePtr m_space;
    std::unique_ptr<QRVKDBTrans> m_trans;
    std::vector<QRVKDI_T_File*> m_keyed;
};

} // namespace

int QRVKDISearch::MfSearchRecordsDummyCommit(MCObCollection* results, QWidget* parent)
{
    if (!results || results->mfGetEntry() == 0) {
        return 1;
    }
    const int32_t count = results->mfGetEntry();
    const ProgressScope progress{MCProgressDlg::MfCreate(parent, 1)};
    progress.dialog->mfSetMinMax(1, count);
    FolderRun run;
    int32_t i = 0;
    for (MCObIterator it(results); !it.mfIsOver(); it.mfNext(), ++i) {
        progress.dialog->mfSetMessage(nullptr, i + 1);
        if (progress.dialog->mfIsCancel()) {
            run.Commit();
            return 0;
        }
        auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (!file || file->mfGetPrimaryKey() != kDiskOnlyKey) {
            continue;
        }
        if (!run.IsFor(file->mfGetDirSpace())) {
            run.Begin(file->mfGetDirSpace());
        }
        run.Record(file);
    }
    run.Commit();
    return 1;
}
