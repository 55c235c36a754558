/*
 * Carries one column value into SQL, as literal text or as a bound value, and back out of a
 * recordset, by overloads picked on the member's C++ type. The column visitor calls them for the
 * column at hand, according to its job. Literal and bound form of a member must store the same
 * thing, so a change to one needs the matching change in the other. A uint32_t travels as the
 * signed integer of the same bits in both directions.
 */
#include "store/QRVKDIFieldFunc.h"

#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"

#include <charconv>
#include <cmath>
#include <string>

namespace QRVKDIField {

CString MfLiteral(double value)
{
    CString literal;
    return QRVKDBConnection::mfGetSQLStrVal(value, literal);
}

CString MfLiteral(int32_t value)
{
    CString literal;
    return QRVKDBConnection::mfGetSQLStrVal(value, literal);
}

CString MfLiteral(BYTE value)
{
    CString literal;
    return QRVKDBConnection::mfGetSQLStrVal(static_cast<unsigned char>(value), literal);
}

CString MfLiteral(const CString& value)
{
    CString literal;
    return QRVKDBConnection::mfGetSQLStrVal(value.GetString(), literal);
}

CString MfLiteral(uint32_t value)
{
    // The cast keeps the bits: 0xFFFFFFFF is written as -1, and MfRead turns -1 back into
    // 0xFFFFFFFF.
    return MfLiteral(static_cast<int32_t>(value));
}

QRVKDBValue MfBound(double value)
{
    // "%f" keeps six decimals: the bound value is the one its literal would have stored.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
        // Whole numbers below 2^53 have no decimals to round, so they skip the trip through text.
        return QRVKDBValue::MfReal(value);
    }
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    // Stays the unrounded value if formatting fails. Otherwise 0.1234567 becomes the text
    // 0.123457, which is parsed back into the number to bind.
    double rounded = value;
    if (error == std::errc()) {
        std::from_chars(text, end, rounded);
    }
    return QRVKDBValue::MfReal(rounded);
}

QRVKDBValue MfBound(int32_t value)
{
    return QRVKDBValue::MfInteger(value);
}

QRVKDBValue MfBound(BYTE value)
{
    return QRVKDBValue::MfInteger(value);
}

QRVKDBValue MfBound(uint32_t value)
{
    return QRVKDBValue::MfInteger(static_cast<int32_t>(value));
}

QRVKDBValue MfBound(const CString& value)
{
    return value.IsEmpty() ? QRVKDBValue() : QRVKDBValue::MfText(value.str());
}

CString MfPlaceholders(size_t count)
{
    std::string text;
    // Count 3 gives "?,?,?", five characters of the six reserved; count 0 gives an empty text.
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += i == 0 ? "?" : ",?";
    }
    return CString(std::move(text));
}

void MfAppendName(CString& text, const char* name)
{
    text += ",";
    text += name;
}

void MfRead(const QRVKDBRecordset& recordset, const char* name, double& value)
{
    recordset.mfGetValue(name, value);
}

void MfRead(const QRVKDBRecordset& recordset, const char* name, int32_t& value)
{
    recordset.mfGetValue(name, value);
}

void MfRead(const QRVKDBRecordset& recordset, const char* name, BYTE& value)
{
    unsigned char byte = 0;
    recordset.mfGetValue(name, byte);
    value = byte;
}

void MfRead(const QRVKDBRecordset& recordset, const char* name, uint32_t& value)
{
    int32_t word = 0;
    recordset.mfGetValue(name, word);
    value = static_cast<uint32_t>(word);
}

void MfRead(const QRVKDBRecordset& recordset, const char* name, CString& value)
{
    recordset.mfGetValue(name, value);
}

void MfRead(const QRVKDBRecordset& recordset, const char* name, MCMemory& value)
{
    recordset.mfGetValue(name, value);
}

void MfMissingArgument(MMFLD_FUNC_ENUM job)
{
    throw CInvalidArgException(
        CString::Formatted("field function job %d called without what it works on", static_cast<int>(job)));
}

} // namespace QRVKDIField
