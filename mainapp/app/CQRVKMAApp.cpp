#include "mainapp/app/CQRVKMAApp.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "mainapp/app/QRVKMADetectBinding.h"
#include "mainapp/app/QRVKMASplashWnd.h"
#include "mainapp/app/QRVKMAViewBinding.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/bars/QRVKMABarPaneFactories.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/frame/QRVKMAFtpServer.h"
#include "mainapp/frame/QRVKMAResizeFrameBar.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAKnownFolders.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/services/QRVKMAShell.h"
#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"
#include "platform/ipc/EndSignals.h"
#include "platform/ipc/ExitBroadcast.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/ProgramVersion.h"
#include "platform/win/Prompter.h"
#include "platform/win/ResourceModule.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Marker.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

Q_LOGGING_CATEGORY(lcInstance, "qrvk.mainapp.instance", QtWarningMsg)

CString envFolder()
{
    return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
}

bool isFolder(const CString& path)
{
    const QFileInfo info(path.ToQString());
    return !path.IsEmpty() && info.exists() && info.isDir();
}

// The system's text of the error in an information box captioned with the program's name.
void showErrorBox(int error)
{
    MfSetLastError(error);
    MfShowLastErrorBox();
}

void readThumbnailDrawMode()
{
    QRVKEVIF settings;
    CString value;
    settings.mfRead(QRVKEVKey::ThumbnailDraw, "TRUE", value, envFolder());
    QRVKDI_T_File::MFSetThumbnailDrawMode(value.CompareNoCase("TRUE") == 0);
}

} // namespace

CQRVKMAApp::CQRVKMAApp(Options options) : m_options(std::move(options))
{
}

CQRVKMAApp::~CQRVKMAApp()
{
    MfSetMainWindow(nullptr);
    // Windows before the templates that made their documents.
    m_pMainWnd.reset();
    m_docTemplates.clear();
}

BOOL CQRVKMAApp::InitInstance(const QStringList& arguments)
{
    BOOL started = 0;
    MfCatchLadder([&] {
        // 1. One instance: a second start raises the first and ends.
        m_pInstance = std::make_unique<SingleInstance>(kQRVKMAInstanceName);
        if (m_pInstance->TryClaim() == SingleInstance::Claim::Running) {
            SingleInstance::Send(kQRVKMAInstanceName, SingleInstance::kRaise);
            m_pInstance.reset();
            return;
        }
        m_pInstance->SetCommandHandler([this](const CString& command) { mfOnInstanceCommand(command); });
        m_pEndSignals = std::make_unique<EndSignals>([this] {
            if (m_pMainWnd) {
                m_pMainWnd->close();
            } else {
                QCoreApplication::quit();
            }
        });

        // 3. Resources: the resource file of the program folder first, then the built-in table.
        MfQRVKMAResources().Reload();

        // 4. and 5. The settings' templates and the profile beside the program.
        QRVKEVIF::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
        CString profileName = m_options.profileName;
        if (profileName.IsEmpty()) {
            profileName =
                CString::FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        }
        const CString programFolder = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
        m_strProfilePath = programFolder + profileName + ".ini";

        // 6. The default managed folder.
        if (!mfCheckDefaultManageFolder()) {
            return;
        }

        // 7. The profile from its template on the first run; without a template it is made on its
        // first write.
        if (!QFileInfo::exists(m_strProfilePath.ToQString())) {
            QRVKEVIF settings;
            settings.mfCreateEnvFile(profileName + "/0/0", programFolder);
        }

        // 8. The splash, unless started for automation.
        const bool automation = arguments.contains("/Automation") || arguments.contains("/Embedding");
        QRVKMASplashWnd::MfEnableSplash(m_options.splash && !automation);
        QRVKMASplashWnd::MfShowSplash(nullptr);

        // 9. The document templates.
        if (m_docTemplates.empty()) {
            MfRegisterDocTemplates(*this);
        }

        // 11. and 12. The store's folders and its thumbnail drawing.
        QRVKDI_T_Marker::MfSetImageMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_MARKER));
        QRVKDI_T_Marker::MfSetStampMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_STAMP));
        QRVKDIDirSpace::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
        QRVKDIDirSpace::MfSetMasterPath(envFolder());
        readThumbnailDrawMode();
        // Documents and keywords travel in the program's clipboard and drag data.
        MfRegisterRecordDragClasses();

        // 13. The main frame, which starts the intake thread, with the panes of its bars.
        MfInstallIntakeThread();
        MfInstallDetectThread();
        MfInstallFolderBarPanes();
        MfGetBarHooks().openFolder = [this](const CString& folder) { OpenDocumentFile(folder); };
        MfGetBarHooks().openSearchResults = [](MCObCollection* results) {
            MfOpenSearchResultWindow(results);
        };
        MfInstallViewBarHooks();
        auto frame = std::make_unique<CMainFrame>();
        if (!frame->mfCreate()) {
            return;
        }
        m_pMainWnd = std::move(frame);
        m_pMainWnd->mfSetAppCmdTarget(this);
        MfSetMainWindow(m_pMainWnd.get());
        QObject::connect(m_pMainWnd.get(), &CMainFrame::mfDestroying, [this] { m_bWindowMarked = false; });
        QObject::connect(m_pMainWnd.get(), &CMainFrame::mfClosed, QCoreApplication::instance(),
                         &QCoreApplication::quit, Qt::QueuedConnection);

        // 14. Shown, with the default managed folder's window. The managed-folder bar and then the
        // keyword bar are brought up to date, and the one shown last of them has the focus.
        m_pMainWnd->resize(1024, 720);
        m_pMainWnd->show();
        for (const auto which : {QRVKMAFrameBars::ManagedFolders, QRVKMAFrameBars::Keywords}) {
            QRVKMAFrameBars* bars = m_pMainWnd->mfGetFrameBars();
            QRVKMAResizeFrameBar* bar = bars ? bars->mfGetBar(which) : nullptr;
            QWidget* pane = bar ? bar->mfGetHostedDialog() : nullptr;
            if (!pane) {
                continue;
            }
            pane->update();
            if (bar->isVisible()) {
                pane->setFocus(Qt::OtherFocusReason);
            }
        }
        if (m_options.openDefaultFolder) {
            OpenDocumentFile(m_strDefaultFolder);
        }

        // 15. From now on a second start raises this window.
        m_bWindowMarked = true;

        // 17. The FTP server. (A bare name opened through the shell at this point in the past is
        // not: whatever lay under that name in the working folder or the search path would run.)
        MfFtpServerAutoStart();
        started = 1;
    });
    if (!started) {
        MfSetMainWindow(nullptr);
        m_pMainWnd.reset();
    }
    return started;
}

BOOL CQRVKMAApp::mfCheckDefaultManageFolder()
{
    QRVKEVIF settings;
    CString folder;
    settings.mfRead(QRVKEVKey::DefaultManageFolderName, "", folder, envFolder());
    folder.Trim();
    if (folder.IsEmpty()) {
        folder = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULT);
        if (!isFolder(folder)) {
            const int error = ::mkdir(folder, 0777) == 0 ? 0 : errno;
            if (!isFolder(folder)) {
                showErrorBox(error ? error : ENOTDIR);
                return 0;
            }
        }
    } else if (!isFolder(folder)) {
        folder = MfBrowseForFolder(MfMALoadString(QRVKMA_IDS_NODEFAULTFOLDER));
    }
    if (!isFolder(folder)) {
        return 0;
    }
    if (!settings.mfSet(QRVKEVKey::DefaultManageFolderName, envFolder()) ||
        !settings.mfWrite(QRVKEVKey::DefaultManageFolderName, folder)) {
        // The folder serves this run; the setting is made again at the next start.
        qCWarning(lcInstance) << "the default managed folder could not be stored:" << folder.ToQString();
    }
    m_strDefaultFolder = folder;
    return 1;
}

int CQRVKMAApp::ExitInstance(int exitCode)
{
    MfCatchLadder([] { QRVKDDDataSource::MfDeleteFile_AppExit(); });
    MfCatchLadder([] { ExitBroadcast::Send(kQRVKMAExitBroadcast); });
    MfCatchLadder([] { QRVKMAOcrEngine::MfIOCRClose(); });
    m_pEndSignals.reset();
    m_pInstance.reset();
    return exitCode;
}

int CQRVKMAApp::mfRun(const QStringList& arguments)
{
    CQRVKMAApp app(Options{});
    if (!app.InitInstance(arguments)) {
        return 0;
    }
    const int result = QCoreApplication::exec();
    // The window has closed; its object goes before the end steps, as its intake thread must.
    app.mfReleaseMainFrame().reset();
    return app.ExitInstance(result);
}

std::unique_ptr<CMainFrame> CQRVKMAApp::mfReleaseMainFrame()
{
    MfSetMainWindow(nullptr);
    return std::move(m_pMainWnd);
}

QRVKMADocTemplate* CQRVKMAApp::mfGetDocTemplate(UINT resourceId) const
{
    for (const auto& docTemplate : m_docTemplates) {
        if (docTemplate->mfGetResourceId() == resourceId) {
            return docTemplate.get();
        }
    }
    return nullptr;
}

void CQRVKMAApp::mfAddDocTemplate(std::unique_ptr<QRVKMADocTemplate> docTemplate)
{
    m_docTemplates.push_back(std::move(docTemplate));
}

CChildFrame* CQRVKMAApp::OpenDocumentFile(const CString& path)
{
    QRVKMADocTemplate* folders = mfGetDocTemplate(QRVKMA_IDR_FOLDERDOC);
    if (!folders || !m_pMainWnd) {
        return nullptr;
    }
    CChildFrame* frame = nullptr;
    MfCatchLadder([&] {
        frame = folders->OpenDocumentFile(path, *m_pMainWnd->mfGetMdiArea());
        if (frame && m_pMainWnd->mfGetMdiArea()->subWindowList().size() == 1) {
            frame->showMaximized();
        }
    });
    return frame;
}

void CQRVKMAApp::mfOnInstanceCommand(const CString& command)
{
    if (command != SingleInstance::kRaise) {
        return;
    }
    if (!m_bWindowMarked || !m_pMainWnd) {
        qCInfo(lcInstance) << "raise request: no main window yet";
        return;
    }
    if (m_pMainWnd->isMinimized()) {
        m_pMainWnd->showNormal();
    }
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
    // The box or dialog the window waits on comes to the front with it.
    if (QWidget* popup = QApplication::activeModalWidget()) {
        popup->raise();
        popup->activateWindow();
    }
    qCInfo(lcInstance) << "raise request: main window raised";
}

bool CQRVKMAApp::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    using namespace QRVKMACmd;
    return MfDispatchCmd<CQRVKMAApp>(
        this,
        {
            {kHelpFinder, &CQRVKMAApp::OnHelpFinder, &CQRVKMAApp::OnUpdateEnable},
            {kAppAbout, &CQRVKMAApp::OnAppAbout, nullptr},
            {kAppExit, &CQRVKMAApp::OnAppExit, nullptr},
            {kFileOpen, nullptr, &CQRVKMAApp::OnUpdateFileOpen},
            {kFilePrintSetup, &CQRVKMAApp::OnFilePrintSetup, &CQRVKMAApp::OnUpdateEnable},
        },
        id, code, ui);
}

void CQRVKMAApp::OnUpdateEnable(QRVKMACmdUI& ui)
{
    ui.Enable(true);
}

void CQRVKMAApp::OnUpdateFileOpen(QRVKMACmdUI& ui)
{
    // Open belongs to the windows of the active chain that can open something.
    ui.Enable(false);
}

void CQRVKMAApp::OnFilePrintSetup()
{
    MfRunPrintSetup(m_pMainWnd.get());
}

CString CQRVKMAApp::MfGetHelpPage()
{
    return MfPathAdd(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_PROGRAM), "help/index.html");
}

void CQRVKMAApp::OnHelpFinder()
{
    const CString help = MfGetHelpPage();
    // Named, so that a missing page can be put back: the opener alone would only say that some file
    // is missing.
    if (!QFileInfo(help.ToQString()).isFile()) {
        CString text = MfMALoadString(QRVKMA_IDS_NOHELPFILE);
        text.Replace("%s", help);
        MfMessageBox(0, text, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!MfShellExecute(m_pMainWnd.get(), "open", help, CString())) {
        MfShowLastErrorBox();
    }
}

std::unique_ptr<QDialog> CQRVKMAApp::MfMakeAboutDlg(QWidget* parent)
{
    auto about = std::make_unique<QDialog>(parent);
    about->setObjectName("100");
    about->setWindowTitle(QObject::tr("About %1").arg(MfGetAppTitle().ToQString()));
    auto* layout = new QVBoxLayout(about.get());
    auto* picture = new QLabel(about.get());
    picture->setPixmap(QPixmap::fromImage(QRVKMASplashWnd::MfLoadBitmap()));
    layout->addWidget(picture);
    auto* text = new QLabel(
        QObject::tr("%1 - a manager of scanned and office documents").arg(MfGetAppTitle().ToQString()),
        about.get());
    layout->addWidget(text);
    auto* version =
        new QLabel(QObject::tr("Version %1").arg(QString::fromLatin1(kProgramVersion)), about.get());
    version->setObjectName("version");
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, about.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, about.get(), &QDialog::accept);
    layout->addWidget(buttons);
    return about;
}

void CQRVKMAApp::OnAppAbout()
{
    MfMakeAboutDlg(m_pMainWnd.get())->exec();
}

void CQRVKMAApp::OnAppExit()
{
    if (m_pMainWnd) {
        m_pMainWnd->close();
    }
}
