// The view of a search-result window: the folder view over records of any number of managed
// folders. It watches no folder and never rescans; its settings come from the Env location folder;
// the commands that need one folder are disabled, and only keywords may be dropped on its
// thumbnails. The change broadcasts keep its records current as in a folder window.
#pragma once

#include "mainapp/views/QRVKMAThumbnailView.h"

#include <functional>
#include <memory>

class QMdiArea;
class QRVKMADocTemplate;

class QRVKMASearchView : public QRVKMAThumbnailView
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 141,
    };
    // The commands of one folder that a search-result window refuses (besides those of QRVKMACmd).
    enum : UINT
    {
        kSaveAsActual = 32795,
        kUnstackDocument = 32796,
        kUnstackCurrentPage = 32797,
        kFormatChange = 32798,
        kStackDocuments = 32847,
    };

    // A view as the program makes them (registered for broadcasts once built).
    static QRVKMASearchView* MfCreate(QRVKMADocument* document, QWidget* parent = nullptr);
    explicit QRVKMASearchView(QRVKMADocument* document, QWidget* parent = nullptr);

    // At every initial update: the size and mode of the Env folder's settings, the document's
    // records in both controls, the title " - Search Result..." and one thumbnail thread over the
    // records (each with its own folder's settings).
    void OnInitialUpdate() override;
    // Nothing to rescan; 1.
    int mfRescanFolder() override { return 1; }
    // The Env location folder, whose settings the window reads.
    CString mfGetFolderPath() override;
    // A thread over files of every folder, each record made with its own folder's settings; no
    // "AutoCreate" of the Env folder is read. Nothing for none or an empty collection.
    void mfStartCreateThumbnailThread(MCObCollection* files, const CString& folder) override;
    // On the thumbnails only the program's own keywords are taken, as a copy; elsewhere as in a
    // folder window.
    void OnIsPasteData(QRVKMAILVControlBase& control, const QMimeData* data, int32_t keyState,
                       int32_t& effect, int32_t x, int32_t y, VARIANT_BOOL& ok) override;

    // Refresh (32775) is enabled here and runs in the frame, whose broadcast reaches every window and
    // bar; this window takes it as every view does (no rescan: the records' cached attributes are
    // dropped and both controls repaint).
    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;

private:
    // The refused commands do nothing even when reached without their update.
    void OnDisabledCommand();
    void OnUpdateDisable(QRVKMACmdUI& ui);
    void OnUpdateEnable(QRVKMACmdUI& ui);
};

// The kind of window of search results (resource 115): a search document with this view. While it
// lives it is the opener of every search's window (MfOpenSearchResultWindow), which opens in the
// area that area gives at the time (none: no window opens).
std::unique_ptr<QRVKMADocTemplate> MfCreateSearchDocTemplate(std::function<QMdiArea*()> area);
