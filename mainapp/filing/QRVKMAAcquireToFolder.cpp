/*
 * Turns scanned pages into filed documents, as one chain in which each step can end the command.
 * The scanner yields page files, the result dialog turns them into saved files, and createRecords
 * enters those in the folder's database. If the user asked for recognition, the saved files or the
 * original pages are then read into search texts. The records and the saved paths stay in the same
 * order, which is how each text finds its document. Recognition comes after the commit, so its
 * failure does not undo the filing.
 */
#include "mainapp/filing/QRVKMAAcquireToFolder.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/QRVKIMTwain.h"
#include "imaging/QRVKIMTwainDlg.h"
#include "mainapp/filing/QRVKMARecognition.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "mainapp/services/QRVKMATempFile.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_SearchText.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Save kinds of the scan result dialog that make one document of every page.
constexpr int kSaveMultipageTiff = 5;
constexpr int kSavePdf = 6;

// Copies the strings out, so the result does not depend on the collection afterwards. A null
// collection gives an empty list. The const_cast is there because the iterator takes a non-const
// pointer; nothing is changed through it.
std::vector<CString> pathsOf(const MCObCollection* paths)
{
    std::vector<CString> out;
    if (paths) {
        for (MCObIterator it(const_cast<MCObCollection*>(paths)); !it.mfIsOver(); it.mfNext()) {
            out.push_back(static_cast<MCStringObject*>(it.mfGetObject())->m_str);
        }
    }
    return out;
}

// The list name reserved for a combination the dialog did not write stays an empty file in the
// folder; it goes again, but only while it is still empty.
void dropUnusedListFile(const CString& listFile)
{
    // lstat looks at the name itself, so a symbolic link is left alone even when it leads to an
    // empty file. A missing file or an empty name is passed over quietly.
    struct stat st = {};
    if (!listFile.IsEmpty() && ::lstat(listFile.GetString(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0) {
        ::unlink(listFile.GetString());
    }
}

// The records of the saved files, made in one update-locked transaction and broadcast.
void createRecords(QRVKDIDirSpace& space, const std::vector<CString>& saved, QRVKDINotify* notify,
                   MCObCollection* out, MCObCollection& kept)
{
    QRVKDBTrans trans(space.mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    for (const CString& path : saved) {
        // The record gets the bare file name, and its folder comes from the directory space. For
        // example, /docs/Inbox/a.tif is entered as a.tif in the space of /docs/Inbox.
        auto record = std::make_unique<QRVKDI_T_File>(space.mfGetId());
        record->mfSetFileName(CString::FromQString(QFileInfo(path.ToQString()).fileName()).GetString());
        record->mfDoCreateOrLoadFileInfoSQL();
        if (out) {
            // The caller gets a clone because the original goes to kept, where the recognition
            // step still works on it.
            out->mfAdd(record->mfClone().release());
        }
        kept.mfAdd(record.release());
    }
    // The change buckets exist only after the commit, so listeners hear of records that are
    // already in the database.
    const std::shared_ptr<MCObCollection> buckets = trans.mfCommitTrans();
    if (notify && buckets) {
        notify->mfDoDBUpdate(buckets.get());
    }
}

// Recognises the sources into one text and stores it as the record's search text. Every source is
// tried; a failure is shown and leaves the document without a new text.
void recognise(QRVKMAOcrEngine& engine, QRVKDI_T_File& record, const std::vector<CString>& sources)
{
    QRVKMATempFile result;
    if (result.mfCreateTempName("ZY0").IsEmpty()) {
        CFileException::ThrowOsError(result.mfGetLastError(), QRVKMATempFile::MfGetTempFolder() + "ZY0");
    }
    bool failed = false;
    bool first = true;
    for (const CString& source : sources) {
        // All sources write to the same temporary file. The last argument is 0 for the first
        // source and 1 for those after it, so that later texts join the earlier ones.
        if (!MfRecognizeImageFile(&engine, source.GetString(), result.mfGetPath().GetString(),
                                  first ? 0 : 1)) {
            MfShowRecognitionError(engine.mfGetErrorString());
            failed = true;
        }
        first = false;
    }
    if (failed) {
        return;
    }
    QRVKDI_T_SearchText text(record.mfGetDirSpace());
    if (!MfReadTextFile(result.mfGetPath().GetString(), &text)) {
        CString message;
        MfMessageBox(QRVKMA_IDS_UNSPECIFIEDERROR, message, MB_OK | MB_ICONWARNING);
        return;
    }
    MfStoreSearchText(&record, &text, nullptr);
}

} // namespace

// Runs inside MfCatchLadder, so exceptions of the scanner, the database or the engine end there. A
// scan without pages returns before the dialog is created and before a list name is reserved.
void MfAcquireToFolder(const CString& folder, QRVKDINotify* notify, MCObCollection* out)
{
    MfCatchLadder([&] {
        QWidget* owner = MfGetMainWindow();
        QRVKIMTwain twain;
        CString error = twain.mfAquire(owner);
        if (!error.IsEmpty()) {
            MfMessageBox(0, error, MB_OK);
            return;
        }
        const std::vector<CString> pages = pathsOf(twain.m_pFileList.get());
        if (pages.empty()) {
            return;
        }

        QRVKIMTwainDlg dialog(owner);
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.GetString());
        const CString listFile = QRVKDI_T_FileVC::MfGetNewVCFileName(space->mfGetId());
        dialog.mfSetup(folder.GetString(), twain.m_pFileList.get(), listFile.GetString());
        const int answer = MfQRVKIMDoModal(&dialog);
        // Done before the answer is looked at, because a cancelled dialog leaves the reserved
        // empty file behind just as an accepted one without a combination does.
        if (!dialog.m_bCombination) {
            dropUnusedListFile(listFile);
        }
        if (answer != IDOK) {
            return;
        }
        const std::vector<CString> saved = pathsOf(&dialog.m_colSaved);
        MCObCollection records;
        createRecords(*space, saved, notify, out, records);

        if (!dialog.m_bOCR) {
            return;
        }
        // Only a recognition the user asked for starts the engine.
        const std::unique_ptr<QRVKMAOcrEngine> engine = QRVKMAOcrEngine::MfGetOCREngineBySetting(owner);
        if (!engine) {
            return;
        }
        // Three pages saved as one PDF give one record whose text is read from all three page
        // files. Saved as three single files, they give three records, and each is read from its
        // own saved file.
        const bool onePerScan = dialog.m_nSaveType == kSaveMultipageTiff || dialog.m_nSaveType == kSavePdf;
        size_t i = 0;
        // Record i belongs to saved[i], because createRecords adds exactly one record for each
        // path, in order. Sorting or filtering either list in between would attach texts to the
        // wrong documents.
        for (MCObIterator it(&records); !it.mfIsOver() && i < saved.size(); it.mfNext(), ++i) {
            auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            recognise(*engine, *record, onePerScan ? pages : std::vector<CString>{saved[i]});
        }
        engine->mfTerminate();
    });
}
