// The application of the main program: its single instance, the ordered start (resources, settings,
// the default managed folder, the profile, the splash, the document templates, the store's folders,
// the main frame, the FTP server) and the ordered end (drag temporary files, the exit broadcast to
// the viewers, the text recognition engine). Its handlers are the last of the command chain.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "platform/mfc/CString.h"

#include <QStringList>

#include <memory>
#include <vector>

class CChildFrame;
class CMainFrame;
class EndSignals;
class QRVKMADocTemplate;
class QDialog;
class QWidget;
class SingleInstance;

class CQRVKMAApp : public QRVKMACmdTarget
{
public:
    struct Options
    {
        // The profile's base name: the executable's base name when empty.
        CString profileName;
        // The splash window may show (a program started for automation shows none).
        bool splash = true;
        // A window of the default managed folder opens once the main window shows.
        bool openDefaultFolder = true;
    };

    explicit CQRVKMAApp(Options options);
    ~CQRVKMAApp() override;
    CQRVKMAApp(const CQRVKMAApp&) = delete;
    CQRVKMAApp& operator=(const CQRVKMAApp&) = delete;

    // The start; FALSE ends the program at once (a second start, a cancelled folder choice, a
    // frame that could not be made), with no window left.
    BOOL InitInstance(const QStringList& arguments);
    // The end, after the main window has gone; returns exitCode.
    int ExitInstance(int exitCode);
    // The whole life of the program in the application that exists: its exit code.
    static int mfRun(const QStringList& arguments);

    // The default managed folder: the one set in the Env settings, else the Default location folder
    // (made when missing); a set folder that is gone is asked for with the folder chooser. FALSE
    // when there is none; the folder found is stored as the setting.
    BOOL mfCheckDefaultManageFolder();

    CMainFrame* mfGetMainFrame() const { return m_pMainWnd.get(); }
    // Gives the main window up, for the end after it has closed.
    std::unique_ptr<CMainFrame> mfReleaseMainFrame();
    // The document template of a resource id (106 folder windows, 115 search results).
    QRVKMADocTemplate* mfGetDocTemplate(UINT resourceId) const;
    void mfAddDocTemplate(std::unique_ptr<QRVKMADocTemplate> docTemplate);
    // Opens a folder window on path; null when none opened.
    CChildFrame* OpenDocumentFile(const CString& path);

    const CString& mfGetProfilePath() const { return m_strProfilePath; }
    const CString& mfGetDefaultFolder() const { return m_strDefaultFolder; }
    // Whether the main window carries the single-instance mark (second starts raise it).
    bool mfIsWindowMarked() const { return m_bWindowMarked; }

    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;

    // The page Help Topics opens: help/index.html in the Program location folder.
    static CString MfGetHelpPage();
    // The about box (dialog 100): the picture, the program's name and its version.
    static std::unique_ptr<QDialog> MfMakeAboutDlg(QWidget* parent);

private:
    void mfOnInstanceCommand(const CString& command);
    void OnHelpFinder();
    // Print Setup: the printer the program prints on.
    void OnFilePrintSetup();
    void OnAppAbout();
    void OnAppExit();
    void OnUpdateEnable(QRVKMACmdUI& ui);
    void OnUpdateFileOpen(QRVKMACmdUI& ui);

    Options m_options;
    std::unique_ptr<SingleInstance> m_pInstance;
    std::unique_ptr<EndSignals> m_pEndSignals;
    std::vector<std::unique_ptr<QRVKMADocTemplate>> m_docTemplates;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    CString m_strProfilePath;
    CString m_strDefaultFolder;
    bool m_bWindowMarked = false;
};

// Registers the two document templates of the program, in their order: 106 folder windows, 115
// search-result windows.
void MfRegisterDocTemplates(CQRVKMAApp& app);
