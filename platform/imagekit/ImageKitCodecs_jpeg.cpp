// JPEG through libjpeg, over memory. libjpeg reports errors by longjmp, so the functions that call it
// keep only plain locals between setjmp and the calls. A stream that ends early is an error, not a
// grey remainder: a damaged header cannot make us fill a huge image with nothing.
//
// Pixels come out as they are seen: the EXIF orientation is applied when decoding, sizes and
// resolutions are reported the same way, and the EXIF block kept for a re-save says 1, so a page
// written back is never turned twice.
#include "platform/imagekit/ImageKitCodecs.h"

#include "platform/imagekit/ExifBlock.h"
#include "platform/imagekit/ImageKitCodes.h"
#include "platform/imagekit/ImageOrientation.h"
#include "platform/imagekit/JpegScanWalk.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    int warnings = 0;
    // Any report of damaged data ends the decode (the whole-file check).
    bool strict = false;
};

bool reportsDamage(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0) {
        // Corrupt data makes libjpeg warn once per damaged spot; past a few it is not worth decoding.
        if (err->pub.msg_code == JWRN_JPEG_EOF || ++err->warnings > 100 ||
            (err->strict && reportsDamage(err->pub.msg_code))) {
            longjmp(err->jump, 1);
        }
    }
}

void outputMessage(j_common_ptr)
{
}

void installErrors(jpeg_error_mgr* pub)
{
    jpeg_std_error(pub);
    pub->error_exit = errorExit;
    pub->emit_message = emitMessage;
    pub->output_message = outputMessage;
}

// The JFIF density when it has a unit, else the EXIF resolution, else a JFIF aspect ratio; in the
// stored image's axes.
DpiPair storedDpiOf(const jpeg_decompress_struct& c, const ExifFacts& exif)
{
    const bool jfif = c.saw_JFIF_marker && c.X_density > 0 && c.Y_density > 0;
    if (jfif && (c.density_unit == 1 || c.density_unit == 2)) {
        return MfDpiOf(c.X_density, c.Y_density,
                       c.density_unit == 1 ? ResolutionUnit::Inch : ResolutionUnit::Centimetre);
    }
    if (exif.xResolution > 0 || exif.yResolution > 0) {
        return MfDpiOf(exif.xResolution, exif.yResolution, exif.unit);
    }
    if (jfif && c.density_unit == 0 && c.X_density != c.Y_density) {
        return MfDpiOf(c.X_density, c.Y_density, ResolutionUnit::None);
    }
    return {};
}

jpeg_saved_marker_ptr findExif(const jpeg_decompress_struct& c)
{
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return m;
        }
    }
    return nullptr;
}

int32_t exifFormatOf(const jpeg_decompress_struct& c)
{
    if (c.num_components >= 3) {
        const int h = c.comp_info[0].h_samp_factor;
        const int v = c.comp_info[0].v_samp_factor;
        if (h == 1 && v == 1) {
            return FILE_EXIF_JPEG_444;
        }
        if (h == 2 && v == 1) {
            return FILE_EXIF_JPEG_422;
        }
    }
    return FILE_EXIF_JPEG_420;
}

// Reads the header; what it found goes to info. Returns false after a libjpeg error.
bool readJpegHeader(jpeg_decompress_struct& c, ErrorManager& err, const QByteArray& data)
{
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK;
}

ExifFacts exifFactsOf(const jpeg_decompress_struct& c)
{
    const jpeg_saved_marker_ptr m = findExif(c);
    return m ? ExifBlock::Read(QByteArray::fromRawData(reinterpret_cast<const char*>(m->data),
                                                       static_cast<qsizetype>(m->data_length)))
             : ExifFacts();
}

void fillInfo(const jpeg_decompress_struct& c, struct_file_information& info)
{
    const ExifFacts exif = exifFactsOf(c);
    const DpiPair dpi = storedDpiOf(c, exif);
    const bool swap = MfOrientationSwapsAxes(exif.orientation);
    info.Format = findExif(c) ? exifFormatOf(c) : FILE_JPEG;
    info.BitsPerPixel = c.num_components == 1 ? 8 : 24;
    info.Width = static_cast<int32_t>(swap ? c.image_height : c.image_width);
    info.Height = static_cast<int32_t>(swap ? c.image_width : c.image_height);
    info.XResolution = swap ? dpi.y : dpi.x;
    info.YResolution = swap ? dpi.x : dpi.y;
    info.TotalPages = 1;
    info.Orientation = exif.orientation;
}

} // namespace

int32_t ImageKitCodecs::JpegInfo(const QByteArray& data, struct_file_information& info)
{
    jpeg_decompress_struct c{};
    ErrorManager err;
    c.err = &err.pub;
    installErrors(&err.pub);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        return ERROR_FILE_FORMAT;
    }
    if (!readJpegHeader(c, err, data)) {
        jpeg_destroy_decompress(&c);
        return ERROR_FILE_FORMAT;
    }
    fillInfo(c, info);
    jpeg_destroy_decompress(&c);
    return SUCCESS;
}

int32_t ImageKitCodecs::JpegDecode(const QByteArray& data, struct_LEAD_Bitmap& out, CSize atLeast)
{
    jpeg_decompress_struct c{};
    ErrorManager err;
    c.err = &err.pub;
    installErrors(&err.pub);
    // Set before the jump target so that it is valid after a longjmp.
    QImage* volatile image = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        delete image;
        return ERROR_FILE_READ;
    }
    if (!readJpegHeader(c, err, data)) {
        jpeg_destroy_decompress(&c);
        return ERROR_FILE_FORMAT;
    }
    if (!SizeAllowed(c.image_width, c.image_height)) {
        jpeg_destroy_decompress(&c);
        return ERROR_NO_MEMORY;
    }
    const bool grey = c.num_components == 1;
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
    const int32_t orientation = exifFactsOf(c).orientation;
    if (MfOrientationSwapsAxes(orientation)) {
        atLeast = CSize(atLeast.cy, atLeast.cx);
    }
    if (atLeast.cx > 0 && atLeast.cy > 0) {
        unsigned denom = 8;
        while (denom > 1 && ((c.image_width + denom - 1) / denom < static_cast<unsigned>(atLeast.cx) ||
                             (c.image_height + denom - 1) / denom < static_cast<unsigned>(atLeast.cy))) {
            denom /= 2;
        }
        c.scale_num = 1;
        c.scale_denom = denom;
        c.dct_method = JDCT_ISLOW;
    }
    jpeg_start_decompress(&c);
    image = new QImage(static_cast<int>(c.output_width), static_cast<int>(c.output_height),
                       grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image->isNull()) {
        jpeg_destroy_decompress(&c);
        delete image;
        return ERROR_NO_MEMORY;
    }
    unsigned char* cmykRow = nullptr;
    if (cmyk) {
        cmykRow =
            (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, c.output_width * 4, 1)[0];
    }
    while (c.output_scanline < c.output_height) {
        unsigned char* line = image->scanLine(static_cast<int>(c.output_scanline));
        if (cmyk) {
            JSAMPROW row = cmykRow;
            jpeg_read_scanlines(&c, &row, 1);
            // Adobe writes CMYK inverted; the product with K gives the displayed RGB.
            for (JDIMENSION x = 0; x < c.output_width; ++x) {
                const int k = cmykRow[x * 4 + 3];
                for (int i = 0; i < 3; ++i) {
                    line[x * 3 + i] = static_cast<unsigned char>(cmykRow[x * 4 + i] * k / 255);
                }
            }
        } else {
            JSAMPROW row = line;
            jpeg_read_scanlines(&c, &row, 1);
        }
    }
    // No libjpeg call below can jump, so objects with destructors are safe from here on.
    struct_LEAD_Bitmap bitmap;
    if (const jpeg_saved_marker_ptr exif = findExif(c)) {
        bitmap.exif =
            QByteArray(reinterpret_cast<const char*>(exif->data), static_cast<qsizetype>(exif->data_length));
    }
    const DpiPair dpi = storedDpiOf(c, exifFactsOf(c));
    // Not finished: the trailer is of no use to us, and destroying cannot jump.
    jpeg_destroy_decompress(&c);
    const bool swap = MfOrientationSwapsAxes(orientation);
    bitmap.XResolution = swap ? dpi.y : dpi.x;
    bitmap.YResolution = swap ? dpi.x : dpi.y;
    bitmap.image = MfOrientForDisplay(*image, orientation);
    delete image;
    if (bitmap.image.isNull()) {
        return ERROR_NO_MEMORY;
    }
    if (orientation != 1) {
        ExifBlock::SetOrientation(bitmap.exif, 1);
    }
    bitmap.BitsPerPixel = grey ? 8 : 24;
    out = std::move(bitmap);
    return SUCCESS;
}

namespace {

// walk: the entropy-coded data of the common form is walked instead of decoded (JpegScanWalk.h),
// and decoded when the walk does not answer yes.
int32_t checkJpegWhole(const QByteArray& data, bool walk)
{
    jpeg_decompress_struct c{};
    ErrorManager err;
    err.strict = true;
    c.err = &err.pub;
    installErrors(&err.pub);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        return ERROR_FILE_READ;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK ||
        !ImageKitCodecs::SizeAllowed(c.image_width, c.image_height)) {
        jpeg_destroy_decompress(&c);
        return ERROR_FILE_READ;
    }
    if (walk && JpegScanDataIsWhole(c)) {
        jpeg_destroy_decompress(&c);
        return SUCCESS;
    }
    // Every coefficient is still entropy-decoded; only the smallest inverse transform runs, and grey
    // output of a colour page skips the colour conversion.
    c.scale_num = 1;
    c.scale_denom = 8;
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    c.do_block_smoothing = FALSE;
    if (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_GRAYSCALE) {
        c.out_color_space = JCS_GRAYSCALE;
    }
    jpeg_start_decompress(&c);
    JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                            c.output_width * static_cast<JDIMENSION>(c.output_components), 1);
    while (c.output_scanline < c.output_height) {
        jpeg_read_scanlines(&c, row, 1);
    }
    // Reads the markers on to the end of the image: a file cut after its last row, or with anything
    // but markers between its scans, is reported here.
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return SUCCESS;
}

} // namespace

int32_t ImageKitCodecs::JpegCheckWhole(const QByteArray& data)
{
    return checkJpegWhole(data, true);
}

int32_t ImageKitCodecs::JpegCheckWholeByDecoding(const QByteArray& data)
{
    return checkJpegWhole(data, false);
}

int32_t ImageKitCodecs::JpegEncode(QByteArray& out, const struct_LEAD_Bitmap& bitmap, int32_t quality)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    const QImage& src = bitmap.image;
    const bool grey = src.format() == QImage::Format_Grayscale8;
    const QImage rows =
        grey || src.format() == QImage::Format_RGB888 ? src : src.convertToFormat(QImage::Format_RGB888);
    if (rows.isNull()) {
        return ERROR_NO_MEMORY;
    }
    jpeg_compress_struct c{};
    ErrorManager err;
    c.err = &err.pub;
    installErrors(&err.pub);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buffer);
        return ERROR_FILE_WRITE;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(rows.width());
    c.image_height = static_cast<JDIMENSION>(rows.height());
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (bitmap.XResolution > 0 && bitmap.YResolution > 0 && bitmap.XResolution <= 65535 &&
        bitmap.YResolution <= 65535) {
        c.density_unit = 1;
        c.X_density = static_cast<UINT16>(bitmap.XResolution);
        c.Y_density = static_cast<UINT16>(bitmap.YResolution);
    }
    jpeg_start_compress(&c, TRUE);
    if (!bitmap.exif.isEmpty() && bitmap.exif.size() <= 65533) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(bitmap.exif.constData()),
                          static_cast<unsigned>(bitmap.exif.size()));
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.constScanLine(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return SUCCESS;
}
