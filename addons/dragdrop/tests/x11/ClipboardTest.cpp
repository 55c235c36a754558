// The system's data through the X server's clipboard: what a copy puts there is what a paste in
// another program would read.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

// Both folders must come back in order, with their kind, and the space in the second path must
// survive the trip.
TEST(Clipboard, ACopyOfFoldersIsReadBackFromTheXServerWithItsKindAndFiles)
{
    // Stops before the clipboard is touched when another platform plugin is running.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (xvfb-run)";
    QRVKDDDataSource source(0);
    for (const char* path : {"/srv/scans/", "/srv/archive 2024/"}) {
        auto* folder = new MCStringObject;
        folder->m_str = path;
        source.mfAdd(folder);
    }
    source.mfCacheData(QRVKDD_KIND_MANAGEDFOLDERS);
    source.SetClipboard();
    // Runs the event loop for a moment, as the exchange with the X server depends on events being
    // handled.
    QTest::qWait(50);

    QRVKDDDataObject target;
    ASSERT_TRUE(target.mfAttachClipboard());
    EXPECT_EQ(target.mfGetHeader(), QRVKDD_KIND_MANAGEDFOLDERS);
    EXPECT_EQ(target.mfGetFiles(), (QStringList{"/srv/scans/", "/srv/archive 2024/"}));
    MCObCollection folders;
    target.mfGetData(folders);
    ASSERT_EQ(folders.mfGetEntry(), 2);
    EXPECT_EQ(static_cast<MCStringObject*>(folders[1])->m_str, "/srv/archive 2024/");

    // Drops the copied data so that it does not linger for whoever reads the clipboard next.
    QGuiApplication::clipboard()->clear();
}
