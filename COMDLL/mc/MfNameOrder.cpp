#include "COMDLL/mc/MfNameOrder.h"

#include <QCollator>
#include <QLocale>
#include <QVarLengthArray>

#include <memory>

namespace {

// Decodes one well-formed UTF-8 character at text[i]; 0 when none starts there.
size_t decodeUtf8(std::string_view text, size_t i, char32_t& codePoint)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

// One collator per thread (a collator is not to be shared between threads), remade when the
// default locale changes.
const QCollator& localeCollator()
{
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QLocale madeFor;
    const QLocale current;
    if (!collator || !(madeFor == current)) {
        collator = std::make_unique<QCollator>(current);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        madeFor = current;
    }
    return *collator;
}

// Names are folded into a buffer on the stack: sorted inserts compare a great many of them.
using FoldBuffer = QVarLengthArray<char16_t, 96>;

void foldInto(std::string_view name, FoldBuffer& key)
{
    key.clear();
    for (size_t i = 0; i < name.size();) {
        char32_t codePoint = 0;
        const size_t length = decodeUtf8(name, i, codePoint);
        if (length == 0) {
            // A lone low surrogate per stray byte: no valid text folds to it.
            key.append(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(name[i])));
            ++i;
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(codePoint);
        if (QChar::requiresSurrogates(folded)) {
            key.append(QChar::highSurrogate(folded));
            key.append(QChar::lowSurrogate(folded));
        } else {
            key.append(static_cast<char16_t>(folded));
        }
        i += length;
    }
}

QStringView view(const FoldBuffer& key)
{
    return QStringView(key.data(), key.size());
}

} // namespace

QString MfNameFoldKey(std::string_view name)
{
    FoldBuffer key;
    foldInto(name, key);
    return view(key).toString();
}

int MfCompareNames(const char* a, const char* b)
{
    FoldBuffer keyA;
    FoldBuffer keyB;
    foldInto(a ? a : "", keyA);
    foldInto(b ? b : "", keyB);
    if (view(keyA) == view(keyB)) {
        return 0;
    }
    const int order = localeCollator().compare(view(keyA), view(keyB));
    if (order != 0) {
        return order < 0 ? -1 : 1;
    }
    return view(keyA) < view(keyB) ? -1 : 1;
}

bool MfIsSameName(const char* a, const char* b)
{
    FoldBuffer keyA;
    FoldBuffer keyB;
    foldInto(a ? a : "", keyA);
    foldInto(b ? b : "", keyB);
    return view(keyA) == view(keyB);
}

MfNameSortKey::MfNameSortKey(std::string_view name)
    : m_folded(MfNameFoldKey(name)), m_key(localeCollator().sortKey(m_folded))
{
}

namespace {

// Whether the folded name holds a stray byte's code unit (a lone surrogate). The collator's keys
// order those apart from its comparison, so such names are compared by the collator itself.
bool holdsStrayByte(const QString& folded)
{
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char16_t unit = folded[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < folded.size() && QChar::isLowSurrogate(folded[i + 1].unicode())) {
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            return true;
        }
    }
    return false;
}

} // namespace

int MfNameSortKey::compare(const MfNameSortKey& other) const
{
    if (m_folded == other.m_folded) {
        return 0;
    }
    const int order = holdsStrayByte(m_folded) || holdsStrayByte(other.m_folded)
                          ? localeCollator().compare(m_folded, other.m_folded)
                          : m_key.compare(other.m_key);
    if (order != 0) {
        return order < 0 ? -1 : 1;
    }
    return m_folded < other.m_folded ? -1 : 1;
}
