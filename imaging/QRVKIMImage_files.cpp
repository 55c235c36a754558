// The image library's functions on whole files and its format, depth and extension tables.
// Files the user keeps are replaced only by a complete, synced temporary file renamed over them.
#include "imaging/QRVKIMImage.h"

#include "COMDLL/MCException_UserCancel.h"
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfSetComboValue.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMModule.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CException.h"
#include "platform/win/ReplacingFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QComboBox>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marked noreturn so that a catch block ending here needs no return value, as in
// MfWriteReplacement. The text carries no file name.
[[noreturn]] void throwToolkit(int32_t code)
{
    throw MCException_UserError(QRVKIMImage::MfGetFailureText(code));
}

// The TIFF format of a page appended to a multi-page file: G4 for 1-bit pages, else PackBits (none
// at 24 bits per pixel).
int pageFormatOf(const struct_LEAD_Bitmap& page)
{
    // The choice follows the depth of the page in hand, so one file can mix compressions: a 1-bit
    // page goes in as G4, and an 8-bit page after it as PackBits.
    return page.BitsPerPixel == 1 ? FILE_TIF_G4
                                  : QRVKIMImage::MfFilterTiffPackbits(page.BitsPerPixel, FILE_TIF_PACKBITS);
}

// Closes the progress window however the assembly ends.
struct ProgressGuard
{
    MCProgressDlg* dialog;
    ~ProgressGuard()
    {
        if (dialog) {
            dialog->DestroyWindow();
        }
    }
};

// Compares device and inode rather than text, so a link or another spelling of the path still
// counts as the same file. If either path can't be read the answer is false, so a target that
// doesn't exist yet matches nothing.
bool sameFile(const char* a, const char* b)
{
    struct stat sa
    {
    }, sb{};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// bOneBit matters for TIFF alone. An id outside the four cases, the multi-page TIFF and PDF ids
// included, gives 0.
int QRVKIMImage::MfGetIDSFormat(int id, int bOneBit)
{
    switch (id) {
    case QRVKIM_IDS_JPEG:
        return FILE_JPEG;
    case QRVKIM_IDS_TIFF:
        return bOneBit ? FILE_TIF_G4 : FILE_TIF_PACKBITS;
    case QRVKIM_IDS_BMP:
        return FILE_BMP;
    case QRVKIM_IDS_PNG:
        return FILE_PNG;
    default:
        return 0;
    }
}

int QRVKIMImage::MfGetIDSBitDepth(int id)
{
    // Any id other than the two tested ones means 24 bits.
    return id == QRVKIM_IDS_1BIT ? 1 : id == QRVKIM_IDS_8BIT ? 8 : 24;
}

CString QRVKIMImage::MfGetExtIDS(int id)
{
    switch (id) {
    case QRVKIM_IDS_JPEG:
        return MfQRVKIMGetString(QRVKIM_IDS_EXT_JPG);
    case QRVKIM_IDS_TIFF:
    case QRVKIM_IDS_MULTITIFF:
        return MfQRVKIMGetString(QRVKIM_IDS_EXT_TIF);
    case QRVKIM_IDS_BMP:
        return MfQRVKIMGetString(QRVKIM_IDS_EXT_BMP);
    case QRVKIM_IDS_PNG:
        return MfQRVKIMGetString(QRVKIM_IDS_EXT_PNG);
    case QRVKIM_IDS_PDF:
        return MfQRVKIMGetString(QRVKIM_IDS_EXT_PDF);
    default:
        return CString();
    }
}

int QRVKIMImage::MfFilterTiffPackbits(int bits, int format)
{
    // With 24 bits, FILE_TIF_PACKBITS becomes FILE_TIF; with 8 bits it stays. Other formats pass
    // through unchanged at any depth, so callers can filter without testing the format first.
    return format == FILE_TIF_PACKBITS && bits == 24 ? FILE_TIF : format;
}

int QRVKIMImage::MfFilterTiffPackbits(const struct_LEAD_Bitmap* bitmap, int format)
{
    // A null bitmap counts as 0 bits, which leaves the format as given.
    return MfFilterTiffPackbits(bitmap ? bitmap->BitsPerPixel : 0, format);
}

int QRVKIMImage::MfIsImageFile(const char* path)
{
    if (path == nullptr || QRVKEVIF::MfIsPDFFile(path)) {
        return 0;
    }
    struct_file_information info;
    return ImageKit::FileInfo(path, info, false) == 1 ? 1 : 0;
}

// Takes format and depth from the file itself before decoding, because the result is encoded with
// these. All pages are then loaded, and the page count and format pick one of three ways to write
// the turned bitmaps into memory.
QByteArray QRVKIMImage::MfRotateFileData(const char* path, int degrees, QRVKIMImage* firstPage)
{
    struct_file_information info;
    int32_t r = ImageKit::FileInfo(path, info, false);
    if (r != 1) {
        throwToolkit(r);
    }
    QRVKIMImage image;
    // The last argument makes a failed load throw, which is why the returned MCRes is not looked
    // at here or at the rotations below.
    image.mfDecompressMultiPage(path, 0, 1);
    const int32_t pages = image.mfGetNumOfPage();
    // A page of one bit keeps every pixel in each format that holds it but JPEG (which has no such
    // depth and changes the pixels).
    const bool exact = info.BitsPerPixel == 1 && !MfIsJpegFormat(info.Format);
    // Must run after mfRotate and before another page becomes current, as it copies whatever
    // m_Bitmap holds at that moment. The bitmap's own depth is tested besides the file's, so a
    // page that is no longer 1-bit after loading and turning leaves firstPage empty.
    const auto keepFirst = [&] {
        if (firstPage && exact && image.m_Bitmap.BitsPerPixel == 1) {
            firstPage->mfDecompress(image, 1);
        }
    };
    QByteArray file;
    if (pages == 1) {
        image.mfRotate(degrees, 1);
        keepFirst();
        r = ImageKit::SaveMemory(file, image.m_Bitmap, MfFilterTiffPackbits(info.BitsPerPixel, info.Format),
                                 info.BitsPerPixel, 2);
    } else if (MfIsTiffFamily(info.Format)) {
        // r enters as 1 from FileInfo, and the first failed append ends the loop. Pages count from
        // 1 for mfSetPage but from 0 for the append and the page list: in a three-page file the
        // last round uses n = 3 and index 2.
        for (int32_t n = 1; n <= pages && r >= 1; ++n) {
            image.mfSetPage(n);
            image.mfRotate(degrees, 1);
            if (n == 1) {
                keepFirst();
            }
            r = ImageKit::AppendTiffPage(file, image.m_Bitmap, pageFormatOf(image.m_Bitmap), n - 1, pages);
            image.m_hPageList.ReplacePage(n - 1, image.m_Bitmap);
        }
    } else {
        // Formats outside the TIFF family keep one page, as their writer does.
        image.mfSetPage(1);
        image.mfRotate(degrees, 1);
        keepFirst();
        r = ImageKit::SaveMemory(file, image.m_Bitmap, info.Format, info.BitsPerPixel, 2);
    }
    if (r < 1) {
        // keepFirst may have filled the image before the encoding failed. It is emptied so that
        // the caller isn't left with a turned page that has no matching bytes.
        if (firstPage) {
            firstPage->mfDelete();
        }
        throwToolkit(r);
    }
    return file;
}

void QRVKIMImage::MfRotateFile(const char* path, int degrees)
{
    // The complete new file exists in memory before the path is written, so a failure to decode,
    // turn or encode leaves the old file in place.
    MfReplaceFile(path, MfRotateFileData(path, degrees));
}

void QRVKIMImage::MfReplaceFile(const char* path, const QByteArray& data)
{
    const int32_t r = ImageKit::WriteFileReplacing(path, data);
    if (r != 1) {
        throwToolkit(r);
    }
}

std::unique_ptr<ReplacingFile> QRVKIMImage::MfWriteReplacement(const char* path, const QByteArray& data)
{
    try {
        auto replacement = std::make_unique<ReplacingFile>(CString(path));
        // Write takes a 32-bit count, so the data goes out in pieces of at most 1 GiB: 2.5 GiB
        // makes three writes of 1, 1 and 0.5 GiB. Empty data skips the loop and still gives a
        // valid, empty replacement.
        for (qsizetype done = 0; done < data.size();) {
            const qsizetype chunk = std::min<qsizetype>(data.size() - done, qsizetype{1} << 30);
            replacement->Write(data.constData() + done, static_cast<uint32_t>(chunk));
            done += chunk;
        }
        // The data must reach the disk before the rename in MfCommitReplacement; otherwise a power
        // loss could leave the new name on incomplete contents.
        replacement->Sync();
        return replacement;
    } catch (const CFileException& e) {
        // An exception without a system error number is reported as an input/output error, so that
        // the code isn't built from 0, which means no error.
        throwToolkit(ImageKit::FileErrorCode(e.m_lOsError != 0 ? e.m_lOsError : EIO));
    }
}

void QRVKIMImage::MfCommitReplacement(ReplacingFile& replacement, bool syncFolder)
{
    try {
        // A caller replacing several files in one folder can pass false for each and make a single
        // MfSyncFolderOf call afterwards.
        replacement.Commit(true, syncFolder);
    } catch (const CFileException& e) {
        throwToolkit(ImageKit::FileErrorCode(e.m_lOsError != 0 ? e.m_lOsError : EIO));
    }
}

void QRVKIMImage::MfSyncFolderOf(const char* path)
{
    // This call reports failure by returning an error number, hence a test here where the two
    // functions above catch an exception.
    const int error = ReplacingFile::SyncFolderOf(CString(path));
    if (error != 0) {
        throwToolkit(ImageKit::FileErrorCode(error));
    }
}

void QRVKIMImage::MfCreateMultipageTiff(const char* path, MCObCollection* files, int bCancellable)
{
    if (files == nullptr || files->mfGetEntry() == 0) {
        return;
    }
    // Reading a page of the target while it is being replaced would lose it.
    for (MCObIterator it(files); !it.mfIsOver(); it.mfNext()) {
        // Entries that are not string objects are passed over, here and in the assembly loop
        // below.
        const auto* item = dynamic_cast<const MCStringObject*>(it.mfGetObject());
        if (item && sameFile(item->m_str.GetString(), path)) {
            throw MCException_UserError(MfGetErrorMessage(ERROR_INV_PARAMETER) + "(" + path + ")");
        }
    }
    const CString text = MfQRVKIMGetString(QRVKIM_IDS_CREATEMULTITIFF);
    // Created before the first step that can throw while the window is open, so a failed page or a
    // Cancel closes it too.
    const ProgressGuard progress{MCProgressDlg::MfCreate(nullptr, bCancellable ? 1 : 0)};
    progress.dialog->mfSetMinMax(0, files->mfGetEntry());
    progress.dialog->mfSetMessage(text, 0);
    QByteArray file;
    // Runs on across the files while n restarts in each: files of two and three pages give indexes
    // 0, 1 and then 2, 3, 4.
    int32_t pageIndex = 0;
    int i = 0;
    // i advances for skipped entries as well, which keeps the progress position in step with the
    // entry count set as its maximum.
    for (MCObIterator it(files); !it.mfIsOver(); it.mfNext(), ++i) {
        const auto* item = dynamic_cast<const MCStringObject*>(it.mfGetObject());
        if (item == nullptr) {
            continue;
        }
        QRVKIMImage image;
        image.mfDecompressMultiPage(item->m_str.GetString(), 0, 1);
        int32_t r = SUCCESS;
        for (int32_t n = 1; n <= image.mfGetNumOfPage(); ++n) {
            image.mfSetPage(n);
            // The page total is passed as 0, unlike in MfRotateFileData, since the files still to
            // come have not been opened and their pages are unknown.
            r = ImageKit::AppendTiffPage(file, image.m_Bitmap, pageFormatOf(image.m_Bitmap), pageIndex++, 0);
            if (r < 1) {
                break;
            }
        }
        // The break above leaves the page loop alone; this test turns its code into an exception,
        // and the pages gathered so far are dropped with the buffer.
        if (r != 1) {
            throwToolkit(r);
        }
        progress.dialog->mfSetMessage(text, i + 1);
        // Nothing is on disk yet: a Cancel leaves the target as it was.
        if (progress.dialog->mfIsCancel()) {
            throw MCException_UserCancel();
        }
    }
    // Happens when no entry gave a page, for instance a list without string objects. An existing
    // target is then kept rather than replaced by an empty file.
    if (file.isEmpty()) {
        return;
    }
    const int32_t r = ImageKit::WriteFileReplacing(path, file);
    if (r != 1) {
        throwToolkit(r);
    }
}

void QRVKIMImage::MfFileConvert(const char* source, const char* target, struct_file_information* info,
                                int format, int quality)
{
    // Only the depth is taken from info. Without it bits is 0, and neither of the two adjustments
    // below applies.
    int bits = info ? info->BitsPerPixel : 0;
    if (format == FILE_JPEG && bits == 1) {
        // JPEG cannot hold 1-bit pixels, so such a source is converted at 8 bits.
        bits = 8;
    }
    format = MfFilterTiffPackbits(bits, format);
    const int32_t r = ImageKit::Convert(source, target, format, bits, quality);
    if (r != 1) {
        throwToolkit(r);
    }
}

CString QRVKIMImage::MfGetTempFileName()
{
    return MfGetTempFileName("ZYV");
}

// The file is created as well as named, which reserves the name; removing it is left to the
// caller.
CString QRVKIMImage::MfGetTempFileName(const char* prefix)
{
    // A private folder per user: names in a shared temporary folder could be taken over by others.
    const std::string folder = QDir::tempPath().toStdString() + "/qrvk-" + std::to_string(::getuid());
    // An existing folder is accepted at this point because the checks below decide whether it may
    // be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throwToolkit(ERROR_FILE_OPEN);
    }
    struct stat st
    {
    };
    // lstat doesn't follow links, so a symbolic link fails the directory test even when it points
    // to a directory. The folder must belong to this user and give group and others no rights:
    // mode 0700 passes, while 0755 leaves 055 and is refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        throwToolkit(ERROR_FILE_OPEN);
    }
    std::string name = folder + "/" + (prefix ? prefix : "") + "XXXXXX";
    // mkstemp overwrites the six X characters in place, hence the writable buffer, and creates the
    // file in the same step, so two callers can't receive the same name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throwToolkit(ERROR_FILE_OPEN);
    }
    ::close(fd);
    return CString(name.c_str());
}

void QRVKIMImage::MfSetJpegCompressionCombo(QComboBox& combo)
{
    MCObCollection lines;
    QRVKEVIF().mfGetSectionStrings(QRVKEVKey::JpegCompressions, QRVKEVIF::QRVK_LOCATION_APP, lines);
    MfSetComboValue(&combo, &lines, 0);
}

void QRVKIMImage::MfSetJpegCompressionCombo(QComboBox& combo, const QStringList& lines)
{
    MCObCollection items;
    for (const QString& line : lines) {
        // MfSetComboValue takes a collection of objects, so the lines are wrapped one by one and
        // keep their order; an empty list passes an empty collection.
        auto* item = new MCStringObject;
        item->m_str = CString::FromQString(line);
        items.mfAdd(item);
    }
    MfSetComboValue(&combo, &items, 0);
}
