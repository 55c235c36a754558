#include "QRVKDB/QRVKDBError.h"

#include "platform/mfc/CException.h"

#include <sqlite3.h>

HRESULT MfSQLiteHResult(int code)
{
    return static_cast<HRESULT>(0x80040000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}

int MfSQLiteCodeOf(HRESULT hr)
{
    return static_cast<int>(static_cast<uint32_t>(hr) & 0xFFFFu);
}

void MfThrowSQLiteError(sqlite3* db, int code)
{
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw CComError(MfSQLiteHResult(code), CString::Formatted("%s (%d)", message ? message : "", code));
}

void MfThrowSQLiteRefusal(int code, const char* description)
{
    throw CComError(MfSQLiteHResult(code), CString(description));
}

void MfThrowDBFailure(const char* sourceName, uint16_t code, const char* description,
                      std::source_location where)
{
    if (!description) {
        throw COleDispatchException(CString("Unknown Error"), code);
    }
    throw COleDispatchException(
        CString::Formatted("File = %s(%d) \n%s\n", sourceName, static_cast<int>(where.line()), description),
        code);
}
