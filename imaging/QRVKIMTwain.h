// Pages from a scanner, each written at once to its own temporary TIFF file (G4 for line art, else
// PackBits, none at 24 bits per pixel) with a small thumbnail side file beside it (the page file's
// name and ".tml", the toolkit's own format). The object keeps the list of page files and deletes
// every one of them, with its thumbnail, when it is destroyed or acquires again.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CString.h"

#include <cstdint>
#include <memory>

class QWidget;
struct struct_LEAD_Bitmap;

class QRVKIMTwain
{
public:
    QRVKIMTwain();
    virtual ~QRVKIMTwain();
    QRVKIMTwain(const QRVKIMTwain&) = delete;
    QRVKIMTwain& operator=(const QRVKIMTwain&) = delete;

    // Whether a scanner library is there; the first call of the process asks, later ones repeat
    // that answer whatever the window.
    static int MfIsTwainAvailable(QWidget* wnd);
    // Lets the user choose the scanner for the rest of the process.
    static void MfSelectSource(QWidget* wnd);
    static CString MfGetTempFileName();
    // The thumbnail side file of a page file: its full name followed by ".tml".
    static CString MfGetThumbnailName(const CString& pageFile);
    // Writes the page's thumbnail side file: line art as 8-bit grey, fitted into 128 x 128 (small
    // pages grow), in the toolkit's own format. The resize's failure code, else 1; a failed write is
    // not looked at (a page without thumbnail shows as an empty frame).
    static int32_t MfSaveThumbnail(struct_LEAD_Bitmap page, const CString& pageFile);

    // Acquires pages with wnd disabled meanwhile. An empty text means success or a cancel (the page
    // count tells them apart), also after a page that could not be kept, whose error was shown at
    // once; any other text is the scanner's failure to show.
    CString mfAquire(QWidget* wnd);

    // The full paths of the page files (MCStringObject) in the order the pages arrived; null until
    // the first acquisition.
    std::unique_ptr<MCObCollection> m_pFileList;

protected:
    // Deletes every page file and its thumbnail file (errors ignored) and the list.
    void mfFreeFiles();
    // Keeps one page: its file, its entry in the list, its thumbnail. 1 asks for the next page; a
    // failure to write the page file (shown at once) ends the acquisition with its code.
    int32_t mfSavePage(struct_LEAD_Bitmap& page);

private:
    // The page callback ended the acquisition after showing its error.
    bool m_bReported = false;
};
