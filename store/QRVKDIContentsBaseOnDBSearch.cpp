#include "store/QRVKDIContentsBaseOnDBSearch.h"

#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "store/QRVKDI_T_Link.h"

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
    MCObCollection matches;
    mfLoadRecords(matches,
                  CString(searchColumn) + " LIKE " + QRVKDBConnection::mfGetSQLStrVal(searchText, literal),
                  nullptr, 0);
    for (int32_t i = 0; i < matches.mfGetEntry(); ++i) {
        QRVKDI_T_Link::MfLoadRightRecordKeys(
            keys, static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(matches[i]), 1, 0);
    }
}
