// The document viewer's window: the documents bar at the top, the view over the property view, and
// the members of the one document the process shows, loaded from the folder's database.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CString.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotify.h"

#include <QMainWindow>
#include <QStringList>

#include <map>
#include <memory>

class QAction;
class QDockWidget;
class QSplitter;
class CQRVKDWView;
class QRVKDWDocumentsDlg;
class QRVKDWPropertyDlg;

class CMainFrame : public QMainWindow, public QRVKDINotify
{
public:
    static constexpr int kPropertyRowHeight = 165;
    static constexpr int kDocumentsBarId = 59397;

    CMainFrame();
    ~CMainFrame() override;

    // Builds the bar, the splitter and the commands; false (after the failure was shown) when a
    // control cannot be made.
    bool mfCreate();

    // Loads the document at path and broadcasts its member numbered by the arguments' last one (the
    // program's arguments without itself). False after the failure was shown.
    BOOL mfLoadDocument(const CString& path, const QStringList& arguments);

    MCObCollection* mfGetFiles() const { return m_pFiles.get(); }
    QRVKDI_T_File* mfGetCurrentFile() const { return m_pCurrentFile; }
    void mfSetCurrentFile(QRVKDI_T_File* file) { m_pCurrentFile = file; }
    CQRVKDWView* mfGetView() const { return m_pView; }
    QRVKDWDocumentsDlg* mfGetDocumentsDlg() const { return m_pDocuments; }
    QRVKDWPropertyDlg* mfGetPropertyDlg() const { return m_pProperty; }
    QSplitter* mfGetSplitter() const { return m_pSplitter; }

    // Gives the window the place it opens at (the one a viewer last closed at, else its first size
    // centred), wholly on its screen; call before it shows.
    void mfPlaceOnScreen();

    // Runs a command the way its menu item or key does; false when no window handles it.
    bool mfRunCommand(int id);
    // The menu state of a command (disabled when no window handles it).
    bool mfIsCommandEnabled(int id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void mfCreateCommands();
    // Next and previous pane (F6, Shift+F6): the focus goes from the view to the property view and
    // back, to the control that had it there last.
    void mfActivateNextPane(int step);
    void mfUpdateCommands();
    QAction* mfAddCommand(QMenu* menu, int id, const QString& text, const QList<QKeySequence>& keys = {});

    QRVKDIDirSpacePtr m_pDirSpace;
    std::unique_ptr<MCObCollection> m_pFiles;
    QRVKDI_T_File* m_pCurrentFile = nullptr;

    QDockWidget* m_pDocumentsBar = nullptr;
    QRVKDWDocumentsDlg* m_pDocuments = nullptr;
    QSplitter* m_pSplitter = nullptr;
    CQRVKDWView* m_pView = nullptr;
    QRVKDWPropertyDlg* m_pProperty = nullptr;
    std::map<int, QAction*> m_commands;
};
