// A keyed record that can serve as a search criterion: it finds the keys of the file records linked
// to the rows that match it.
#pragma once

#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"

class MCArrayDOUBLE;

class QRVKDIContentsBaseOnDBSearch : public QRVKDIContentsBaseOnDBSimplePrime
{
    DECLARE_SERIAL(QRVKDIContentsBaseOnDBSearch)
public:
    explicit QRVKDIContentsBaseOnDBSearch(WORD dirSpace = 0);

    // Appends to keys (emptied first unless append is set) the keys of the file records linked to
    // the rows this criterion matches; a key may come more than once. Here: empties keys only.
    virtual void mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append);

protected:
    // The text-criterion search of the tags and search texts: every row whose upper-cased search
    // column is LIKE "%" + searchText + "%" (the criterion's "%" and "_" stay wildcards), and the
    // files linked to each.
    void mfSearchLinkedFilesLike(MCArrayDOUBLE& keys, int append, const char* searchColumn,
                                 CString searchText);
};
