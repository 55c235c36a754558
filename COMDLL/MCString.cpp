/*
 * Cuts, trims, measures and draws UTF-8 text that the base string holds as bytes. Limits are given
 * in bytes while vertical layout counts characters, so the code tells characters apart by their
 * first byte. Measuring and drawing share that test, which keeps the measured height in step with
 * the lines drawn for well-formed text. Text becomes a QString only when it goes to Qt, a message
 * box or the log.
 */
#include "COMDLL/MCString.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "platform/win/Prompter.h"

#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPainter>

Q_DECLARE_LOGGING_CATEGORY(lcQrvkcm)

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
// The character whose width stands for every character of a vertical text.
constexpr const char* kMeasuringCharacter = "\xE3\x81\x82";

bool isContinuation(char c)
{
    // The top two bits decide: 0x81 masks to 0x80 and continues a character, while 0xE3 masks to
    // 0xC0 and starts one.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool onlyBlanks(std::string_view text)
{
    while (!text.empty()) {
        // U+3000 takes three bytes and is compared as a unit. substr shortens its count at the end
        // of the text, so a remainder of one or two bytes simply does not match.
        if (text.substr(0, 3) == kIdeographicSpace) {
            text.remove_prefix(3);
        } else if (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) {
            text.remove_prefix(1);
        } else {
            return false;
        }
    }
    return true;
}

Qt::Alignment alignment(uint32_t format)
{
    // DT_CENTER is tested first and wins when DT_RIGHT is set too. DT_LEFT is 0 and cannot be
    // tested, so left is what remains.
    Qt::Alignment a = (format & DT_CENTER)  ? Qt::AlignHCenter
                      : (format & DT_RIGHT) ? Qt::AlignRight
                                            : Qt::AlignLeft;
    // Vertical placement applies to single lines only, as in the Windows text-drawing call.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) {
        a |= Qt::AlignVCenter;
    } else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) {
        a |= Qt::AlignBottom;
    } else {
        a |= Qt::AlignTop;
    }
    return a;
}

} // namespace

void MCString::mfKeep(int bufferSize)
{
    // One byte of the size is kept for a terminator, so a size of 5 allows 4 bytes. Two three-byte
    // characters are then cut to 3 bytes, because byte 4 would split the second. A negative size
    // cuts nothing.
    if (bufferSize > 0 && GetLength() > bufferSize - 1) {
        *this = MCString(Left(static_cast<int>(MfUtf8CutLength(str(), static_cast<size_t>(bufferSize - 1)))));
    }
}

MCString& MCString::mfTrim()
{
    Trim();
    std::string& text = str();
    // rfind with position 0 can match at the very start only, so this tests the prefix without
    // searching the whole text.
    while (text.rfind(kIdeographicSpace, 0) == 0) {
        text.erase(0, kIdeographicSpace.size());
    }
    while (text.size() >= kIdeographicSpace.size() &&
           text.compare(text.size() - kIdeographicSpace.size(), kIdeographicSpace.size(),
                        kIdeographicSpace) == 0) {
        text.erase(text.size() - kIdeographicSpace.size());
    }
    // The steps above make one pass for each kind of blank, so a mix can survive them: U+3000,
    // space, U+3000 is left as a single space. This check empties such a text.
    if (onlyBlanks(text)) {
        text.clear();
    }
    return *this;
}

CString MCString::mfCutText(int n) const
{
    // A negative n becomes 0 here, since the cast to size_t would otherwise turn it into a huge
    // limit.
    return Left(static_cast<int>(MfUtf8CutLength(str(), n < 0 ? 0 : static_cast<size_t>(n))));
}

int MCString::mfGetDrawTextCount() const
{
    int count = 0;
    for (const char c : str()) {
        count += isContinuation(c) ? 0 : 1;
    }
    return count;
}

bool MCString::mfIncludeSpace() const
{
    return Find(' ') >= 0 || Find(kIdeographicSpace) >= 0;
}

CSize MCString::mfGetDrawSize(CDC* dc, bool vertical) const
{
    // The painter's font at this moment decides the size, so it must be set before measuring, and
    // dc must have a painter.
    const QFontMetrics metrics(dc->GetPainter()->font());
    if (!vertical) {
        return CSize(metrics.horizontalAdvance(ToQString()), metrics.height());
    }
    return CSize(metrics.horizontalAdvance(QString::fromUtf8(kMeasuringCharacter)),
                 metrics.height() * mfGetDrawTextCount());
}

void MCString::mfDrawText(CDC* dc, const CRect& rect, uint32_t format, bool vertical) const
{
    QString text;
    if (vertical) {
        // One character a line; a character is never split.
        const std::string& bytes = str();
        std::string lines;
        for (size_t i = 0; i < bytes.size(); ++i) {
            lines += bytes[i];
            // The line break goes in after the last byte of a character: E3 81 82 61 becomes E3 81
            // 82 0A 61 0A.
            if (i + 1 == bytes.size() || !isContinuation(bytes[i + 1])) {
                lines += '\n';
            }
        }
        text = QString::fromStdString(lines);
    } else {
        text = ToQString();
    }
    int flags = static_cast<int>(alignment(format));
    flags |= (format & DT_SINGLELINE) ? Qt::TextSingleLine : 0;
    flags |= (format & DT_WORDBREAK) ? Qt::TextWordWrap : 0;
    // Without DT_NOPREFIX, Qt takes an ampersand as the mark of a mnemonic and underlines the next
    // character instead of drawing the ampersand.
    flags |= (format & DT_NOPREFIX) ? 0 : Qt::TextShowMnemonic;
    // Clipped to the rectangle unless DT_NOCLIP says otherwise, as Windows text drawing is.
    flags |= (format & DT_NOCLIP) ? Qt::TextDontClip : 0;
    dc->GetPainter()->drawText(rect.ToQRect(), flags, text);
}

int MCString::mfMessageBox(const char* caption) const
{
    return Prompter::Current().MessageBox(PromptRequest{
        ToQString(), QString::fromUtf8(caption ? caption : ""), PromptIcon::None, PromptButtons::Ok});
}

void MCString::mfAfxDump() const
{
    qCDebug(lcQrvkcm).noquote() << ToQString();
}
