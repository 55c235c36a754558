/*
 * Carries text from image to database by way of a text file on disk: the engine writes it page by
 * page, it is read back whole, decoded and trimmed in memory, then stored under the update lock.
 * The functions share no state, so the caller hands path and record from one to the next and must
 * stop when either of the first two gives 0.
 */
#include "mainapp/filing/QRVKMARecognition.h"

#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "imaging/QRVKIMImage.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/MfUnknownText.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_SearchText.h"

#include <new>
#include <string>

int MfRecognizeImageFile(QRVKMAOcrEngine* engine, const char* imagePath, const char* textFile, int append)
{
    if (!engine) {
        return 0;
    }
    // Each page at its own depth: the engine reads 1-, 4-, 8- and 24-bit bitmaps alike, and a grey
    // page widened to 24 bits only costs a copy three times its size.
    QRVKIMImage image;
    image.mfDecompressMultiPage(imagePath, 0, 1);
    const int32_t pages = image.mfGetNumOfPage();
    for (int32_t page = 1; page <= pages; ++page) {
        if (pages > 1) {
            image.mfSetPage(page);
        }
        // The bitmap lives only for its page, also when the engine fails.
        const QByteArray dib = image.mfCreateDIB();
        // With append 0, three pages are passed 0, 1, 1, so a later page cannot wipe an earlier
        // one. A failure on page 2 returns at once, when page 1's text may already be in textFile.
        if (!engine->mfDoOCR(dib, textFile, QRVKMAOcrEngine::kOptions, page == 1 ? append : 1)) {
            return 0;
        }
    }
    return 1;
}

BOOL MfReadTextFile(const char* path, QRVKDI_T_SearchText* record)
{
    CFile file(path, CFile::modeRead);
    std::string bytes;
    try {
        char buffer[32767];
        for (;;) {
            const uint32_t n = file.Read(buffer, sizeof buffer);
            if (n == 0) {
                break;
            }
            bytes.append(buffer, n);
            // The sum, 2147483649, exceeds a signed 32-bit value, so this comparison must stay
            // 64-bit. Reading stops a little past the limit; the exact cut comes after decoding.
            if (static_cast<int64_t>(bytes.size()) > kMaxSearchText + 4) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    CString text;
    if (const std::optional<CString> decoded = MfDecodeUnknownText(bytes)) {
        text = *decoded;
    } else {
        // Undecodable bytes do not fail the read: fromUtf8 puts replacement characters in their
        // place.
        text = CString::FromQString(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    std::string plain = text.GetString();
    std::string::size_type out = 0;
    for (std::string::size_type i = 0; i < plain.size(); ++i) {
        // Compacts in place, out never passing i: "a\r\nb\rc" becomes "a\nb\rc", a lone CR
        // staying.
        if (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') {
            continue;
        }
        plain[out++] = plain[i];
    }
    plain.resize(out);
    // Measured after decoding because conversion can lengthen text: a half-width katakana takes
    // one byte in Shift_JIS and three in UTF-8.
    if (static_cast<int64_t>(plain.size()) > kMaxSearchText) {
        plain.resize(MfUtf8CutLength(plain, static_cast<size_t>(kMaxSearchText)));
    }
    record->m_strSrchTxt = CString(plain);
    return 1;
}

void MfStoreSearchText(QRVKDI_T_File* record, QRVKDI_T_SearchText* text, QRVKDINotify* notify)
{
    QRVKDIDirSpace* space = record->mfGetDirSpaceObject();
    if (!space) {
        throw CInvalidArgException();
    }
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    record->mfDoSetSearchTextSQL(text);
    const std::shared_ptr<MCObCollection> buckets = trans.mfCommitTrans();
    // Comes after the commit, so listeners hear only of changes already stored.
    if (notify && buckets) {
        notify->mfDoDBUpdate(buckets.get());
    }
}

void MfShowRecognitionError(const CString& text)
{
    CString shown = text;
    MfMessageBox(0, shown, MB_OK | MB_ICONINFORMATION);
}
