#include "store/QRVKDIContentsBaseOnDBSearch.h"

#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIFieldFunc.h"

#include <sqlite3.h>

#include <string>

IMPLEMENT_SERIAL(QRVKDIContentsBaseOnDBSearch, QRVKDIContentsBaseOnDBSimplePrime, 1)

QRVKDIContentsBaseOnDBSearch::QRVKDIContentsBaseOnDBSearch(WORD dirSpace)
    : QRVKDIContentsBaseOnDBSimplePrime(dirSpace)
{
}

void QRVKDIContentsBaseOnDBSearch::mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append)
{
    if (!append) {
        keys.mfEmpty();
    }
}

void QRVKDIContentsBaseOnDBSearch::mfSearchLinkedFilesLike(MCArrayDOUBLE& keys, int append,
                                                           const char* searchColumn, CString searchText)
{
    if (!append) {
        keys.mfEmpty();
    }
    QRVKDIDirSpacePtr space = mfGetDirSpaceObject();
    QRVKDBConnection* const connection = space->mfGetConnection();
    // SQLite refuses a LIKE pattern longer than its limit (50,000 bytes as built here). A criterion
    // that long without wildcards of its own, as a pasted text is, is sought as a part of the column,
    // which is what its pattern says: both sides are upper-cased alike, so the case is no matter.
    const bool plain = searchText.str().find_first_of("%_") == std::string::npos;
    const CString part = searchText;
    QRVKDBConnection::mfCreateWildcardString(searchText, 1, 1);
    const int limit = sqlite3_limit(connection->mfGetHandle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    CString literal;
    const CString condition =
        plain && searchText.GetLength() > limit
            ? "instr(" + CString(searchColumn) + ", " + QRVKDBConnection::mfGetSQLStrVal(part, literal) +
                  ") > 0"
            : CString(searchColumn) + " LIKE " + QRVKDBConnection::mfGetSQLStrVal(searchText, literal);
    CString table;
    CString key;
    mfGetTableName(table);
    mfGetPrimaryKeyFieldName(key);
    // One statement for every matching row's links: a common word matches thousands of comments.
    const CString sql =
        "SELECT DBL_RID FROM T_LINK WHERE NUM_LKIND = " + QRVKDIField::MfLiteral(mfGetLinkKind()) +
        " AND DBL_LID IN (SELECT " + key + " FROM " + table + " WHERE " + condition + ") ORDER BY rowid";
    QRVKDBRecordset recordset(connection);
    recordset.mfOpenRecordset(sql, 0);
    for (; !recordset.mfEOF(); recordset.mfMoveNext()) {
        double found = 0;
        recordset.mfGetValue(0, found);
        keys.mfAdd(found);
    }
}
