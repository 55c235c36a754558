// What the tests of moves in a second process share: the helper process set up as the program sets
// itself up, the user who agrees, the move of a whole folder as a drop of all its documents makes
// it, and the scan a folder window runs when it opens the folder.
#pragma once

#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/filing/tests/FilingFixtures.h"

#include "platform/com/OleInput.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Prompter.h"
#include "platform/win/ShellFileDrop.h"
#include "store/QRVKDI_T_FileVC.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// The user who says Yes to the move and to each replacement.
class MfAgreeingUser : public Prompter
{
public:
    int MessageBox(const PromptRequest&) override { return IDYES; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QString ChooseFile(const QString&, const QString&, const QStringList&, bool) override { return {}; }
};

// A helper process as the program starts: its program folder (with the folder-tree library), the
// store's template and master folders beside it, and the user who agrees.
inline void MfStartMovingHelper(const QString& programFolder)
{
    MfSetProgramFolder(CString::FromQString(programFolder));
    ComClassRegistry::Instance().Rescan();
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(programFolder + "../Template/"));
    QRVKDIDirSpace::MfSetMasterPath(CString::FromQString(programFolder + "../Env/"));
    Prompter::Install(std::make_shared<MfAgreeingUser>());
}

// The store's scan as a folder window runs it when it opens the folder; files gets what it shows.
inline void MfScanAsAWindow(const QString& folder, MCObCollection& files)
{
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
    QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
    trans.mfCommitTrans();
}

// Moves every document of folder a (combinations whole, with all their members' files) into folder
// b as a drop of all of them does; starting is told the number of files first.
inline BOOL MfMoveEverything(const QString& a, const QString& b, const std::function<void(size_t)>& starting)
{
    const QRVKDIDirSpacePtr spaceA = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(a));
    const QRVKDIDirSpacePtr spaceB = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(b));
    MCObCollection records;
    {
        QRVKDBTrans trans(spaceA->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(spaceA->mfGetId(), records, 0, 0, 0);
        trans.mfCommitTrans();
    }
    std::vector<CString> paths;
    for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
        if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(it.mfGetObject())) {
            for (MCObIterator m(combination->mfGetT_Files()); !m.mfIsOver(); m.mfNext()) {
                paths.push_back(static_cast<QRVKDI_T_File*>(m.mfGetObject())->mfGetFullPath());
            }
        } else {
            paths.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFullPath());
        }
    }
    COleDataSource source;
    MfSetFileDropData(source.GetMimeData(), paths, DROPEFFECT_NONE);
    COleDataObject data;
    data.Attach(&source.GetMimeData());
    const CComPtr<IQRVKSFFolder> folder = MfFolderObjectAt(b);
    const CComPtr<IQRVKSFFolderContents> contents = MfContentsOf(folder);
    QRVKDINotifyOf<BroadcastCounter> notifier;
    starting(paths.size());
    return MfPasteFiles(folder, contents, &records, &data, &notifier, DROPEFFECT_MOVE);
}
