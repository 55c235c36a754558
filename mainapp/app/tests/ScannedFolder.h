// A managed folder of scanned pages with their thumbnails stored, as the thumbnail thread leaves it:
// JPEG pages, each with a coloured heading band and lines of text-like blocks.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

// The heading colour of page number i, so a test can find the page on the screen.
inline QColor MfScannedPageColour(int i)
{
    return QColor::fromHsv((i * 67) % 360, 200, 220);
}

// Writes pages scanned pages "scan-NNNN.jpg" into folder (a path with a trailing "/") and stores the
// thumbnail of each in the folder's database (made from the template the store was given).
inline void MfMakeScannedFolder(const QString& folder, int pages, int width = 850, int height = 1100)
{
    for (int i = 0; i < pages; ++i) {
        QImage page(width, height, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.fillRect(0, 0, width, height / 6, MfScannedPageColour(i));
        for (int y = height / 4; y < height - height / 8; y += height / 30) {
            painter.fillRect(width / 10, y, width * (5 + (y + i) % 4) / 10, height / 60, Qt::black);
        }
        painter.end();
        ASSERT_TRUE(page.save(folder + QString::asprintf("scan-%04d.jpg", i + 1), "JPG", 80));
    }
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
    MCObCollection files;
    {
        QRVKDBTrans trans(space->mfGetConnection());
        ASSERT_TRUE(trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1));
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
        trans.mfCommitTrans();
    }
    ASSERT_EQ(files.mfGetEntry(), pages);
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        QRVKCTCreateThumbnailThread maker(space->mfGetId(), 0);
        CString errors;
        ASSERT_EQ(
            maker.mfDoCreateT_FileThumbnailSQL(static_cast<QRVKDI_T_File*>(it.mfGetObject()), errors, 0), 0)
            << errors.GetString();
    }
}
