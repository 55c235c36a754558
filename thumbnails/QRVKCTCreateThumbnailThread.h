// The background thumbnail maker of a folder view. Its creators turn one document file into a
// thumbnail image in the imaging toolkit's own format (format 5, JPEG): image files, the first
// lines of plain-text files, the first page of PDF files and web pages; OLE documents have no form
// here and are answered "not mine".
//
// Files come from anywhere: damaged or huge files get no thumbnail and never stop the caller. The
// image layer checks every size before it allocates, PDF pages are rendered only over the
// thumbnail's square, web pages load local resources only and run no scripts, and text and web
// page files are read only as far as their first page needs.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/CWinThread.h"

#include <atomic>
#include <cstdint>

class MCMemory;

class QRVKCTCreateThumbnailThread : public CWinThread
{
    DECLARE_DYNAMIC(QRVKCTCreateThumbnailThread)
public:
    // Creator results.
    enum : int
    {
        kDone = 0,     // a thumbnail is in the block, or nothing is to be made
        kNotMine = 1,  // not this creator's kind of file, or it cannot open it
        kStopped = 2,  // the stop request was seen
        kNoFile = 3,   // the file does not exist
        kFailed = 255, // the text holds the reason
    };

    QRVKCTCreateThumbnailThread(uint16_t spaceId, int32_t size);

    // Asks the work to end at its next stop test; the request stays until the object goes.
    void mfForceEnd() { m_bForceEnd.store(true); }

    // Makes the thumbnail of the file at path into the empty block: the first creator that takes
    // the file makes it. 0 with an empty block for files no creator takes (and for ".EXE", ".GIF"
    // and the other kinds that never get one), 2 when stopped, 255 with the reason in text when a
    // creator raised an exception.
    int mfCreateThumbnail(const char* path, MCMemory& block, CString& text);

    // Edge length in pixels of the thumbnails being made (below 1 counts as 1).
    void mfSetThumbnailSize(int32_t size) { m_nThumbnailSize = size; }
    int32_t mfGetThumbnailSize() const { return m_nThumbnailSize < 1 ? 1 : m_nThumbnailSize; }

protected:
    int mfCreateThumbnailByImageFile(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByTxtFile(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByPDF(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByImportAcrobat(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByOLE(const char* path, MCMemory& block, CString& text);

    int mfIsForceEnd() const { return m_bForceEnd.load() ? 1 : 0; }

    uint16_t m_nDirSpaceID = 0;
    int32_t m_nThumbnailSize = 0;

private:
    std::atomic<bool> m_bForceEnd{false};
};
