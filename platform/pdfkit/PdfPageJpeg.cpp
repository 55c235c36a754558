/*
 * Takes the stored JPEG out of a PDF's first page by running a chain of checks, each of which ends
 * in an empty result when it fails. The checks go from the page's dictionary to its single
 * XObject, then to the image's dictionary, the tokens of the content stream and the JPEG's own
 * frame data. The exported function at the end guards the path and turns exceptions into the same
 * empty result, so the code in between may throw freely.
 */
#include "platform/pdfkit/PdfPageJpeg.h"

#include "platform/pdfkit/PdfPageEncoder.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The type is tested first because getName is meant for name objects only; a missing key arrives
// as a null object and gives false.
bool isName(QPDFObjectHandle object, const char* name)
{
    return object.isName() && object.getName() == name;
}

// A box's four numbers, or false.
bool boxOf(QPDFObjectHandle box, double (&out)[4])
{
    if (!box.isArray() || box.getArrayNItems() != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        // A failure here can leave out partly written, so callers use the numbers only after true.
        if (!box.getArrayItem(i).getValueAsNumber(out[i]) || !std::isfinite(out[i])) {
            return false;
        }
    }
    return true;
}

bool near(double a, double b)
{
    // The tolerance grows with a and has a floor: 0.001 for a = 0, 0.595 for a = 595.
    return std::abs(a - b) <= 1e-3 * std::max(1.0, std::abs(a));
}

// The page's drawing is exactly "q w 0 0 h x y cm /Name Do Q" with the image over the whole box.
bool drawsOnlyTheImage(const std::string& contents, const std::string& name, const double (&box)[4])
{
    std::istringstream in(contents);
    std::vector<std::string> tokens;
    // One token more than the 11 wanted is enough to see that the page draws something else, so a
    // long content stream is not split to its end.
    for (std::string token; in >> token && tokens.size() < 12;) {
        tokens.push_back(token);
    }
    if (tokens.size() != 11 || tokens[0] != "q" || tokens[7] != "cm" || tokens[8] != name ||
        tokens[9] != "Do" || tokens[10] != "Q") {
        return false;
    }
    double m[6];
    for (int i = 0; i < 6; ++i) {
        // PDF numbers: digits with an optional sign and point, nothing else.
        const std::string& t = tokens[static_cast<size_t>(i + 1)];
        // from_chars takes a minus sign but not a plus, so a plus is stepped over. With the fixed
        // format "1e5" stops at the e and fails the end test; "inf" and "nan" do parse and are
        // caught by isfinite.
        const char* first = t.c_str() + (t[0] == '+' ? 1 : 0);
        const auto [end, error] =
            std::from_chars(first, t.c_str() + t.size(), m[i], std::chars_format::fixed);
        if (error != std::errc() || end != t.c_str() + t.size() || !std::isfinite(m[i])) {
            return false;
        }
    }
    // The box may have been cut to whole points from the image's size (as our writer does): the image
    // then reaches less than a point past it, a fraction of a thumbnail's pixel.
    const auto covers = [](double drawn, double box) { return drawn >= box - 1e-3 && drawn < box + 1.0; };
    // Exact zeros in m[1] and m[2] rule out a turn or skew. For a box 595 wide, a drawn width from
    // 594.999 up to just under 596 passes, so 595.28 is accepted.
    return m[1] == 0 && m[2] == 0 && covers(m[0], box[2] - box[0]) && covers(m[3], box[3] - box[1]) &&
           near(m[4], box[0]) && near(m[5], box[1]);
}

PdfPageJpeg firstPageJpeg(const char* path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Without recovery a damaged file raises instead of having its cross-reference table rebuilt;
    // the exported function catches that.
    pdf.setAttemptRecovery(false);
    pdf.processFile(path);
    if (pdf.isEncrypted()) {
        return {};
    }
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) {
        return {};
    }
    QPDFPageObjectHelper& page = pages.front();
    QPDFObjectHandle dict = page.getObjectHandle();
    // getAttribute also finds values inherited from the page tree, and false keeps it from copying
    // shared ones. /Annots is not inheritable, so it is read from the page itself.
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    long long turn = 0;
    // Whole turns such as 360 or -360 pass; 90 or a value that is no integer does not.
    if (!rotate.isNull() && !(rotate.getValueAsInt(turn) && turn % 360 == 0)) {
        return {};
    }
    QPDFObjectHandle annots = dict.getKey("/Annots");
    if (!annots.isNull() && !(annots.isArray() && annots.getArrayNItems() == 0)) {
        return {};
    }
    double media[4];
    if (!boxOf(page.getAttribute("/MediaBox", false), media)) {
        return {};
    }
    QPDFObjectHandle crop = page.getAttribute("/CropBox", false);
    double cropped[4];
    // A missing crop box means the media box, so only one that is present and differs refuses the
    // page.
    if (!crop.isNull() &&
        !(boxOf(crop, cropped) && near(cropped[0], media[0]) && near(cropped[1], media[1]) &&
          near(cropped[2], media[2]) && near(cropped[3], media[3]))) {
        return {};
    }
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
    if (!xobjects.isDictionary() || xobjects.getKeys().size() != 1) {
        return {};
    }
    const std::string name = *xobjects.getKeys().begin();
    QPDFObjectHandle image = xobjects.getKey(name);
    if (!image.isStream()) {
        return {};
    }
    QPDFObjectHandle info = image.getDict();
    QPDFObjectHandle filter = info.getKey("/Filter");
    // A one-element array means the same as the bare name. A longer chain stays an array and fails
    // the name test below, since its raw bytes would not be a JPEG yet.
    if (filter.isArray() && filter.getArrayNItems() == 1) {
        filter = filter.getArrayItem(0);
    }
    QPDFObjectHandle parms = info.getKey("/DecodeParms");
    long long width = 0;
    long long height = 0;
    long long bits = 0;
    // Entries that change how the samples are shown (/Decode, masks) would be lost once the JPEG
    // is used alone, so their presence refuses the image. A boolean /ImageMask refuses it even
    // when false.
    if (!isName(info.getKey("/Subtype"), "/Image") || !isName(filter, "/DCTDecode") ||
        !(parms.isNull() ||
          (parms.isArray() && parms.getArrayNItems() == 1 && parms.getArrayItem(0).isNull())) ||
        !info.getKey("/Decode").isNull() || !info.getKey("/SMask").isNull() ||
        !info.getKey("/Mask").isNull() || info.getKey("/ImageMask").isBool() ||
        !info.getKey("/Width").getValueAsInt(width) || !info.getKey("/Height").getValueAsInt(height) ||
        !info.getKey("/BitsPerComponent").getValueAsInt(bits) || bits != 8) {
        return {};
    }
    QPDFObjectHandle space = info.getKey("/ColorSpace");
    const int components = isName(space, "/DeviceRGB") ? 3 : isName(space, "/DeviceGray") ? 1 : 0;
    if (components == 0) {
        return {};
    }
    std::string contents;
    {
        Pl_Buffer buffer("contents");
        page.pipeContents(&buffer);
        // getBuffer hands the buffer over to the caller, hence the unique_ptr.
        const std::unique_ptr<Buffer> bytes(buffer.getBuffer());
        contents.assign(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
    }
    if (!drawsOnlyTheImage(contents, name, media)) {
        return {};
    }
    // Raw data is the stream before its filter is undone, which for /DCTDecode is the JPEG. The
    // QByteArray copies it, so the result outlives pdf.
    const std::shared_ptr<Buffer> raw = image.getRawStreamData();
    QByteArray jpeg(reinterpret_cast<const char*>(raw->getBuffer()), static_cast<qsizetype>(raw->getSize()));
    PdfPageImage frame;
    // The dictionary and the JPEG can disagree: a /DeviceGray image whose frame has three
    // components is refused here.
    if (!PdfPageEncoder::ReadJpegFrame(std::string_view(jpeg.constData(), static_cast<size_t>(jpeg.size())),
                                       frame) ||
        frame.widthPixels != width || frame.heightPixels != height || frame.components != components) {
        return {};
    }
    return {jpeg, media[2] - media[0], media[3] - media[1]};
}

} // namespace

PdfPageJpeg MfPdfFirstPageJpeg(const char* path)
{
    if (path == nullptr || *path == '\0') {
        return {};
    }
    try {
        return firstPageJpeg(path);
    } catch (...) {
        // QPDF raises for every damage it meets; the page is then drawn by the renderer, which
        // decides what it can show.
        return {};
    }
}
