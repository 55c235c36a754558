// The one image object of the system: one toolkit bitmap, or every page of a multi-page file, with
// what the loaded file said about itself. Loads, saves and conversions return an MCRes (status 1 and
// the toolkit's code on failure) and, when their last argument asks, throw MCException_UserError
// with the toolkit's text followed by "(" file name ")".
//
// Files and blocks come from anywhere: the toolkit checks every size before it allocates, so a
// damaged or hostile file gives a failure code, never a crash.
#pragma once

#include "COMDLL/MCRes.h"
#include "COMDLL/mc/MCIdNamedObject.h"
#include "platform/imagekit/ImagePageList.h"
#include "platform/imagekit/struct_LEAD_Bitmap.h"
#include "platform/imagekit/struct_file_information.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <memory>

class CDC;
class CImageList;
class MCMemory;
class MCObCollection;
class QComboBox;
class QIcon;
class QPixmap;
class ReplacingFile;

class QRVKIMImage : public MCIdNamedObject
{
    DECLARE_DYNAMIC(QRVKIMImage)
public:
    explicit QRVKIMImage(const char* name = nullptr, double id = 0.0);
    ~QRVKIMImage() override;
    QRVKIMImage(const QRVKIMImage&) = delete;
    QRVKIMImage& operator=(const QRVKIMImage&) = delete;

    // Loading (callers load into an empty object).
    virtual MCRes mfDecompress(QRVKIMImage& source, int bThrow);
    // A device image (a Windows device-dependent bitmap) with its palette dropped: Qt has no palettes.
    virtual MCRes mfDecompress(const QPixmap& pixmap, int bThrow);
    // The same from an image drawn off the user-interface thread, where no QPixmap may be made.
    virtual MCRes mfDecompress(const QImage& image, int bThrow);
    virtual MCRes mfDecompress(MCMemory* memory, int bThrow);
    virtual MCRes mfDecompress(const char* folder, const char* name, int bThrow);
    virtual MCRes mfDecompress(const char* path, int bThrow);
    // A packed DIB: a bitmap information header, its colour table and the rows.
    virtual MCRes mfDecompressFromDIB(const QByteArray& dib, int bThrow);
    virtual MCRes mfDecompressFileIcon(const char* path, COLORREF color, int bThrow);
    virtual MCRes mfDecompressNoFullColor(MCMemory* memory, int bThrow);
    virtual MCRes mfDecompressNoFullColor(const char* path, int bThrow);
    virtual MCRes mfDecompressIcon(const QIcon& icon, COLORREF color, int bThrow);
    virtual MCRes mfDecompressMultiPage(const char* path, int bFullColor, int bThrow);
    virtual MCRes mfDecompressRect(QRVKIMImage& source, CRect rect, int bThrow);
    // The first page at its stored depth, decoded no smaller than needed to fit a side x side
    // square (JPEG pages decode at 1/2, 1/4 or 1/8 where that is enough); then fit it with mfResize.
    virtual MCRes mfDecompressForSide(const char* path, int side, int bThrow);
    virtual MCRes mfSave(MCMemory* memory, int format, int32_t quality, int bThrow);
    virtual MCRes mfSave(const char* path, int format, int32_t quality, int bThrow);

    // Geometry, depth and drawing.
    virtual void mfCalcImageRect(int side, CSize* out);
    virtual MCRes mfResize(int side, int bThrow);
    virtual MCRes mfResize(CSize size, int bThrow);
    virtual MCRes mfRotate(int degrees, int bThrow);
    virtual MCRes mfGetInfo(CSize* size, int* bits, CDC* dc, int unused);
    virtual MCRes mfGetInfo(CSize* size, int* bits, int unused);
    virtual int mfGetType();
    virtual void mfDraw(CDC* dc, CRect rect, int bFit);
    virtual void mfDrawPrint(CDC* dc, CRect rect, int bFit);

    int mfIsLoaded() const { return m_bLoaded; }
    void mfDelete();
    // Makes page n (from 1) of the page list current; throws MCException_UserError on failure.
    void mfSetPage(int32_t n);
    int32_t mfGetNumOfPage() const { return m_bMultiPage ? m_nNumOfPage : 1; }
    int32_t mfGetNowPage() const { return m_bMultiPage ? m_nNowPage : 1; }
    int mfGetExifDate(double& out) const;
    // The bitmap as a packed DIB; the caller owns the bytes.
    QByteArray mfCreateDIB() const;
    int mfImgCheck(const char* path, int* format);
    MCRes mfChangeColorDepth(int32_t bits);
    void mfGrayScale();
    int mfIsGrayScale() const;
    MCRes mfDecompressIcon32FromDDB(const QPixmap& pixmap);
    void mfTrim(CRect rect);
    void mfFraming(double a, double b);
    // The image drawn at size for dc (a zero size: the bitmap itself).
    QImage mfCreateDDB(CDC* dc, CSize size);
    void mfCreateImageList(CDC* dc, CSize size, COLORREF maskColor);
    void mfCreateImageListMask(CDC* dc, CSize size, COLORREF color);
    CImageList* mfGetImageList() const { return m_pImageList.get(); }
    CSize mfGetImageListSize() const { return m_sizeImageList; }

    // The toolkit's text of a failure code: string 7000 - code, else "No Message(7000 - code)".
    static CString MfGetErrorMessage(int32_t code);
    // The text of a failure raised to the user: MfGetErrorMessage's, and for a file error the
    // system's own words with it.
    static CString MfGetFailureText(int32_t code);
    static int32_t MfGetNumOfPage(const char* path);
    static int MfIsImageFile(const char* path);
    static void MfRealizePalette(CDC* dc);
    static void MfDrawBuffer(CDC*, CRect, MCMemory*, int) {}
    static CSize MfCalcImageRect(CSize box, CSize size);
    static int MfGetIDSFormat(int id, int bOneBit);
    static int MfGetIDSBitDepth(int id);
    static CString MfGetExtIDS(int id);
    static int MfFilterTiffPackbits(int bits, int format);
    static int MfFilterTiffPackbits(const struct_LEAD_Bitmap* bitmap, int format);
    // Turns every page of the file by degrees, keeping format and depth; the file is replaced
    // whole or not at all.
    static void MfRotateFile(const char* path, int degrees);
    // The turned file's bytes, for a caller that replaces the file itself (MfReplaceFile) once its
    // other changes are sure: the file on disk is not touched. With firstPage, an empty image also
    // receives the turned first page when the bytes hold exactly its pixels (1-bit pages outside
    // JPEG), so that what is made of it equals what is made of the file read back; else it stays
    // empty.
    static QByteArray MfRotateFileData(const char* path, int degrees, QRVKIMImage* firstPage = nullptr);
    // Writes data through a synced temporary file renamed over path; a failure leaves path as it
    // was and raises MCException_UserError with the toolkit's text.
    static void MfReplaceFile(const char* path, const QByteArray& data);
    // MfReplaceFile in two halves, for a caller that writes on one thread and puts files in place
    // on another: data in a synced temporary file beside path, which stays as it was (the
    // temporary file goes with the object unless committed)...
    static std::unique_ptr<ReplacingFile> MfWriteReplacement(const char* path, const QByteArray& data);
    // ...then renamed over path, the folder synced (without syncFolder the caller syncs it with
    // MfSyncFolderOf before it counts the file done). Both raise MCException_UserError with the
    // toolkit's text, leaving path as it was.
    static void MfCommitReplacement(ReplacingFile& replacement, bool syncFolder = true);
    // Makes the renames in the folder of path durable; raises MCException_UserError with the
    // toolkit's text.
    static void MfSyncFolderOf(const char* path);
    // Every page of every file appended to one TIFF file written at the end (it replaces path
    // whole). With bCancellable the progress dialog offers Cancel, which raises
    // MCException_UserCancel before anything is written.
    static void MfCreateMultipageTiff(const char* path, MCObCollection* files, int bCancellable = 0);
    static void MfFileConvert(const char* source, const char* target, struct_file_information* info,
                              int format, int quality);
    static CString MfGetTempFileName();
    // The same with another prefix ("ZYP" for the PDF writer's page files).
    static CString MfGetTempFileName(const char* prefix);
    // Fills the combo from the "label=quality" lines of the system file's JPEG quality list.
    static void MfSetJpegCompressionCombo(QComboBox& combo);
    // The same from "label=quality" lines the caller has read.
    static void MfSetJpegCompressionCombo(QComboBox& combo, const QStringList& lines);

    struct_LEAD_Bitmap m_Bitmap;
    int m_bLoaded = 0;

protected:
    // Status 1 with code; throws when asked (with the file name when named).
    MCRes mfFail(int32_t code, int bThrow, bool withName = true) const;
    MCRes mfLoaded(int32_t format, int32_t bits);
    MCRes mfDecompressFile(const char* path, bool fullColor, int bThrow);
    MCRes mfDecompressMemory(MCMemory* memory, bool fullColor, int bThrow);
    void mfReadExifDate();

    int m_nType = 0;
    int m_nBits = 0;
    double m_dtExif = 0.0;
    int m_bExif = 0;
    int m_bMultiPage = 0;
    ImagePageList m_hPageList;
    int32_t m_nNumOfPage = 0;
    int32_t m_nNowPage = 0;
    CString m_strFileName;
    std::unique_ptr<CImageList> m_pImageList;
    CSize m_sizeImageList;
};
