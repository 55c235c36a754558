/*
 * Hands objects to the base class and drops null ones.
 */
#include "mainapp/services/QRVKMADataSource.h"

void QRVKMADataSource::mfAdd(CObject* object)
{
    if (object) {
        QRVKDDDataSource::mfAdd(object);
    }
}
