// The slide show's window: full screen, without caption or menu, over the members of the one
// document it shows, and the moves between them that the bar, the keys and the timer ask for.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CString.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotify.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class CQRVKSWView;

class CMainFrame : public QMainWindow, public QRVKDINotify
{
public:
    // Virtual keys of the moves.
    enum : int
    {
        VK_END = 35,
        VK_HOME = 36,
        VK_LEFT = 37,
        VK_UP = 38,
        VK_RIGHT = 39,
        VK_DOWN = 40,
    };

    // Becomes the slide show's main window at once, so that the view finds it while the first
    // document opens.
    CMainFrame();
    ~CMainFrame() override;

    // The slide show's main window, or none.
    static CMainFrame* MfGetMainFrame();

    // Makes the view with its bar; false after the failure was shown.
    bool mfCreate();
    // Loads the document at path and shows its member numbered by the arguments' last one. False
    // after the failure was shown.
    BOOL mfLoadDocument(const CString& path, const QStringList& arguments);

    bool mfIsMoveAllowed(int virtualKey) const;
    // Moves as the key asks (the caller checks mfIsMoveAllowed) and shows the member reached.
    void mfMoveCurrent(int virtualKey);
    // "c/n", or empty without members.
    CString mfGetPositionText() const;

    MCObCollection* mfGetFiles() const { return m_pFiles.get(); }
    int32_t mfGetCurrent() const { return m_nCurrent; }
    CQRVKSWView* mfGetView() const { return m_pView; }

    // The virtual key of a Qt key, 0 for keys that move nothing.
    static int MfVirtualKey(int qtKey);

private:
    QRVKDIDirSpacePtr m_pDirSpace;
    std::unique_ptr<MCObCollection> m_pFiles;
    int32_t m_nCurrent = 0;
    CQRVKSWView* m_pView = nullptr;
};
