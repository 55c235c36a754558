// One value bound to a parameter ("?") of a statement: null, an integer, a real, a text or a block of
// bytes. A statement whose values are bound keeps one text for every row it runs for, so the
// connection's statement cache prepares it once.
//
// Text and bytes are viewed, not copied (SQLite is told the same, SQLITE_STATIC), so the care belongs
// here. The rule, for every view: its owner lives, and is left unchanged, until the statement it is
// bound to has run. Gather every value first and bind last; a value computed for the statement (an
// encoded name, an upper-cased copy, a key list) is kept by the caller as long as the statement runs,
// never in a member that some later call may assign again: a new text frees the buffer the view
// points into. Short texts hide that fault (up to 15 bytes live inside the string object, and an
// assignment that fits the old buffer reuses it): test with 16 bytes and more. A temporary string is
// refused outright.
#pragma once

#include "platform/mfc/CString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class QRVKDBValue
{
    // Whether a forwarded T is a string object that will not outlive the call.
    template <class T>
    static constexpr bool kTemporaryString =
        !std::is_lvalue_reference_v<T> && (std::is_same_v<std::remove_cvref_t<T>, std::string> ||
                                           std::is_same_v<std::remove_cvref_t<T>, CString>);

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
    // A temporary string is gone before the statement runs.
    template <class T>
    requires kTemporaryString<T>
    static QRVKDBValue MfText(T&&) = delete;
    template <class T>
    requires kTemporaryString<T>
    static QRVKDBValue MfBytes(T&&) = delete;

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
