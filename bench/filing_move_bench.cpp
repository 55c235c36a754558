// A move of documents between two managed folders through the filing pipeline, for measuring beside
// mv (bench/move-vs-mv).
// Usage: filing_move_bench prepare <A> <B> <documents>
//        filing_move_bench move <A> <B>
// prepare makes A and B managed folders and files the documents "scan-NNNN.tif" in A, each with two
// keywords, a comment, two markers and a thumbnail. move moves every document of A into B as a drop of
// all of them does (the folder model moves the files; keywords, comment, markers and thumbnail follow
// into B's database and leave A's) and prints the number of documents and the wall-clock seconds of
// the move alone, from the drop on (the view's records of A, the drag's data and a first window are
// made before).
// Its program folder is its own, where the folder-tree library lies.
#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/filing/tests/FilingFixtures.h"

#include "COMDLL/MCProgressDlg.h"
#include "platform/com/OleInput.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Prompter.h"
#include "platform/win/ShellFileDrop.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

class YesPrompter : public Prompter
{
public:
    int MessageBox(const PromptRequest&) override { return IDYES; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QString ChooseFile(const QString&, const QString&, const QStringList&, bool) override { return {}; }
};

int prepare(const QString& a, const QString& b, int documents)
{
    if (!QDir().mkpath(a) || !QDir().mkpath(b)) {
        std::fprintf(stderr, "cannot make the folders\n");
        return 1;
    }
    QRVKDIDirSpacePtr(QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(b)))->mfGetConnection();
    for (int i = 0; i < documents; ++i) {
        MfFileDocument(a, QString::asprintf("scan-%04d.tif", i), {"Tax", "2026"}, "for the accountant");
    }
    return 0;
}

int move(const QString& a, const QString& b)
{
    const QRVKDIDirSpacePtr spaceA = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(a));
    const QRVKDIDirSpacePtr spaceB = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(b));
    // What the view of A holds and its drag carries, the records and the files, is there before the
    // drop; the move is timed from the drop on.
    MCObCollection records;
    {
        QRVKDBTrans trans(spaceA->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(spaceA->mfGetId(), records, 0, 0, 0);
        trans.mfCommitTrans();
    }
    std::vector<CString> paths;
    for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
        paths.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFullPath());
    }
    COleDataSource source;
    MfSetFileDropData(source.GetMimeData(), paths, DROPEFFECT_NONE);
    COleDataObject data;
    data.Attach(&source.GetMimeData());
    // The program's windows are up when a user drops: the process's first window, which loads the
    // fonts and the style, is not the move's.
    MCProgressDlg::MfCreate(nullptr, false)->DestroyWindow();
    const auto start = std::chrono::steady_clock::now();
    const CComPtr<IQRVKSFFolder> folder = MfFolderObjectAt(b);
    const CComPtr<IQRVKSFFolderContents> contents = MfContentsOf(folder);
    QRVKDINotifyOf<BroadcastCounter> notifier;
    const BOOL moved = MfPasteFiles(folder, contents, &records, &data, &notifier, DROPEFFECT_MOVE);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!moved) {
        std::fprintf(stderr, "the move was refused\n");
        return 1;
    }
    std::printf("%zu %.4f\n", paths.size(), seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: filing_move_bench prepare <A> <B> <documents> | move <A> <B>\n");
        return 2;
    }
    MfSetProgramFolder(CString::FromQString(QApplication::applicationDirPath() + "/"));
    QRVKDIDirSpace::MfSetTemplatePath(QRVK_BENCH_TEMPLATE_DIR "/");
    Prompter::Install(std::make_shared<YesPrompter>());
    try {
        if (args[1] == "prepare" && args.size() == 5) {
            return prepare(args[2], args[3], args[4].toInt());
        }
        if (args[1] == "move") {
            return move(args[2], args[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const CException& e) {
        std::fprintf(stderr, "%s\n", e.GetMessageText().GetString());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(args[1]));
    return 2;
}
