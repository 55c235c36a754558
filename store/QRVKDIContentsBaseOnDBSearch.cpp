#include "store/QRVKDIContentsBaseOnDBSearch.h"

#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIFieldFunc.h"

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
    QRVKDBConnection::mfCreateWildcardString(searchText, 1, 1);
    CString literal;
    CString table;
    CString key;
    mfGetTableName(table);
    mfGetPrimaryKeyFieldName(key);
    // One statement for every matching row's links: a common word matches thousands of comments.
    const CString sql = "SELECT DBL_RID FROM T_LINK WHERE NUM_LKIND = " + QRVKDIField::MfLiteral(mfGetLinkKind()) +
                        " AND DBL_LID IN (SELECT " + key + " FROM " + table + " WHERE " + searchColumn + " LIKE " +
                        QRVKDBConnection::mfGetSQLStrVal(searchText, literal) + ") ORDER BY rowid";
    QRVKDIDirSpacePtr space = mfGetDirSpaceObject();
    QRVKDBRecordset recordset(space->mfGetConnection());
    recordset.mfOpenRecordset(sql, 0);
    for (; !recordset.mfEOF(); recordset.mfMoveNext()) {
        double found = 0;
        recordset.mfGetValue(0, found);
        keys.mfAdd(found);
    }
}
