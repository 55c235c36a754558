// One value bound to a parameter ("?") of a statement: null, an integer, a real, a text or a block of
// bytes. A statement whose values are bound keeps one text for every row it runs for, so the
// connection's statement cache prepares it once. Text and bytes are viewed, not copied: what they
// point at must outlive the run of the statement they are bound to.
#pragma once

#include <cstdint>
#include <string_view>

class QRVKDBValue
{
public:
    enum class Kind
    {
        Null,
        Integer,
        Real,
        Text,
        Bytes
    };

    // Null.
    QRVKDBValue() = default;
    static QRVKDBValue MfInteger(int64_t value) { return QRVKDBValue(Kind::Integer, value, 0, {}); }
    static QRVKDBValue MfReal(double value) { return QRVKDBValue(Kind::Real, 0, value, {}); }
    // A text as it is; an empty one is an empty text, not null.
    static QRVKDBValue MfText(std::string_view text) { return QRVKDBValue(Kind::Text, 0, 0, text); }
    static QRVKDBValue MfBytes(std::string_view bytes) { return QRVKDBValue(Kind::Bytes, 0, 0, bytes); }

    Kind mfKind() const { return m_kind; }
    int64_t mfInteger() const { return m_integer; }
    double mfReal() const { return m_real; }
    std::string_view mfBytes() const { return m_bytes; }

private:
    QRVKDBValue(Kind kind, int64_t integer, double real, std::string_view bytes)
        : m_kind(kind), m_integer(integer), m_real(real), m_bytes(bytes)
    {
    }

    Kind m_kind = Kind::Null;
    int64_t m_integer = 0;
    double m_real = 0;
    std::string_view m_bytes;
};
