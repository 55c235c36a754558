#include "store/QRVKDIFieldFunc.h"

#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"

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
    return MfLiteral(static_cast<int32_t>(value));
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
