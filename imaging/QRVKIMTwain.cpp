/*
 * Scans pages into temporary files, each with a small thumbnail file beside it. mfAquire deletes
 * the files of the previous scan, then ScanKit::Acquire calls back into mfSavePage with the pages
 * and into a lambda that shows progress and passes on a cancel. mfSavePage writes the page, lists
 * its name in m_pFileList and then makes the thumbnail. m_bReported links the two: once an error
 * has been shown, mfAquire returns no text for it. mfFreeFiles works from the list, also on
 * destruction.
 */
#include "imaging/QRVKIMTwain.h"

#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/mc/MCStringObject.h"
#include "COMDLL/mc/MCObIterator.h"
#include "imaging/QRVKIMDialogKit.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/scan/ScanCodes.h"
#include "platform/scan/ScanKit.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace {

constexpr int kThumbnailSide = 128;

// Keeps a window disabled while it lives.
class DisabledWindow
{
public:
    explicit DisabledWindow(QWidget* window) : m_window(window)
    {
        if (m_window) {
            m_window->setEnabled(false);
        }
    }
    // Runs on exceptions too, and enables the window whatever its state was before.
    ~DisabledWindow()
    {
        if (m_window) {
            m_window->setEnabled(true);
        }
    }
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;

private:
    QWidget* m_window;
};

} // namespace

QRVKIMTwain::QRVKIMTwain() = default;

QRVKIMTwain::~QRVKIMTwain()
{
    mfFreeFiles();
}

int QRVKIMTwain::MfIsTwainAvailable(QWidget*)
{
    // ScanKit is asked once per process; later calls repeat that first answer.
    static const int available = ScanKit::IsAvailable() ? 1 : 0;
    return available;
}

void QRVKIMTwain::MfSelectSource(QWidget* wnd)
{
    const int32_t r = ScanKit::SelectSource(wnd);
    // A cancelled choice is no error and shows no message.
    if (r < 1 && r != ERROR_SCAN_CANCELLED) {
        MfPutErrorMsg(QRVKIMImage::MfGetErrorMessage(r));
    }
}

CString QRVKIMTwain::MfGetTempFileName()
{
    return QRVKIMImage::MfGetTempFileName();
}

CString QRVKIMTwain::MfGetThumbnailName(const CString& pageFile)
{
    // The name is derived, never stored: mfFreeFiles finds the thumbnail by the same rule.
    return pageFile + ".tml";
}

int32_t QRVKIMTwain::MfSaveThumbnail(struct_LEAD_Bitmap page, const CString& pageFile)
{
    // Works on its own copy of the page. A 1-bit page turns grey first, so that shrinking can
    // produce tones between black and white.
    if (page.BitsPerPixel == 1) {
        ImageKit::GrayScale(page);
    }
    // A 2480 x 3508 page becomes 90 x 128.
    const CSize size = QRVKIMImage::MfCalcImageRect(CSize(kThumbnailSide, kThumbnailSide),
                                                    CSize(page.Width(), page.Height()));
    const int32_t resized = ImageKit::Resize(page, size.cx, size.cy);
    if (resized < 1) {
        return resized;
    }
    ImageKit::Save(MfGetThumbnailName(pageFile).GetString(), page, FILE_OWN, 0, -1, SAVEFILE_NEW);
    return SUCCESS;
}

void QRVKIMTwain::mfFreeFiles()
{
    if (!m_pFileList) {
        return;
    }
    for (MCObIterator it(m_pFileList.get()); !it.mfIsOver(); it.mfNext()) {
        if (const auto* entry = dynamic_cast<const MCStringObject*>(it.mfGetObject())) {
            MfDeleteFile(entry->m_str, 0);
            MfDeleteFile(MfGetThumbnailName(entry->m_str), 0);
        }
    }
    // With the list gone, a second call does nothing.
    m_pFileList.reset();
}

CString QRVKIMTwain::mfAquire(QWidget* wnd)
{
    int32_t result = SUCCESS;
    {
        // The enclosing block ends before the result is judged, so the window is enabled again
        // when the caller gets the text.
        const DisabledWindow disabled(wnd);
        mfFreeFiles();
        m_pFileList = std::make_unique<MCObCollection>();
        m_bReported = false;

        // Made at the first progress report. Being declared after disabled, it is destroyed before
        // the window is enabled.
        std::optional<QRVKIMProgress> progress;
        const CString scanning = MfQRVKIMGetString(QRVKIM_IDS_SCANNING);
        result = ScanKit::Acquire(
            wnd, [this](struct_LEAD_Bitmap& page) { return mfSavePage(page); },
            [&](int32_t page, int32_t percent) {
                if (!progress) {
                    progress.emplace(wnd, 100, true);
                }
                (*progress)->mfSetMessage(CString::Formatted(scanning.GetString(), page), percent);
                return (*progress)->mfIsCancel() != 0;
            });
    }
    // A cancel is told by its code, whatever language its text is in.
    if (result == SUCCESS || result == ERROR_SCAN_CANCELLED || m_bReported) {
        return CString();
    }
    return QRVKIMImage::MfGetErrorMessage(result);
}

int32_t QRVKIMTwain::mfSavePage(struct_LEAD_Bitmap& page)
{
    int32_t answer = 0;
    const bool completed = MfCatchLadder([&] {
        const QRVKIMProgress progress(nullptr, 3);
        const CString saving = MfQRVKIMGetString(QRVKIM_IDS_SAVING);
        progress->mfSetMessage(saving, 0);

        const CString file = MfGetTempFileName();
        const int32_t format = page.BitsPerPixel == 1
                                   ? FILE_TIF_G4
                                   : QRVKIMImage::MfFilterTiffPackbits(&page, FILE_TIF_PACKBITS);
        const int32_t saved = ImageKit::Save(file.GetString(), page, format, 0, 0, SAVEFILE_NEW);
        if (saved < 1) {
            MfPutErrorMsg(QRVKIMImage::MfGetErrorMessage(saved));
            // The file is not listed yet, so mfFreeFiles would not remove it.
            MfDeleteFile(file, 0);
            m_bReported = true;
            answer = saved;
            return;
        }
        auto entry = std::make_unique<MCStringObject>();
        entry->m_str = file;
        // The entry stays owned here until mfAdd has returned, so a throw inside it leaks nothing.
        // Listing the page before its thumbnail is made lets mfFreeFiles delete it even if that
        // step fails.
        m_pFileList->mfAdd(entry.get());
        entry.release();
        progress->mfSetMessage(saving, 1);

        progress->mfSetMessage(saving, 2);
        const int32_t made = MfSaveThumbnail(std::move(page), file);
        page.Clear();
        // m_bReported stays false here: the scan goes on, and a later failure still reaches the
        // caller as text.
        if (made < 1) {
            // The page stays, without thumbnail.
            MfPutErrorMsg(QRVKIMImage::MfGetErrorMessage(made));
        } else {
            progress->mfSetMessage(saving, 3);
        }
        answer = SUCCESS;
    });
    // When the body was cut short, answer may not have been set; 0 is returned instead, and
    // mfAquire adds no text.
    if (!completed) {
        m_bReported = true;
        return 0;
    }
    return answer;
}
