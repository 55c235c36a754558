// Files dragged from a file manager onto a thumbnail, as the window system delivers the drag: the
// host hears the drop at the point of the thumbnail it names, and files them into that item's folder.
#include "controls/QRVKOXIV/tests/ThumbnailHost.h"

#include "platform/win/ShellFileDrop.h"
#include "tests/support/DragEvents.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Plays the same drag twice, without keys as a move and with Ctrl as a copy. While the drag
// hovers, pasteAnswer turns the key state into an effect; at the drop, onDrop asks HitTest which
// item lies at the point and files the data into the folder of that name. Both handlers must be
// set before the first drag event. The hover is checked before the drop, because the drop clears
// the highlight.
TEST(ThumbnailDrop, DroppedFilesReachTheFolderOfTheThumbnailUnderTheMouse)
{
    struct Case
    {
        Qt::KeyboardModifiers keys;
        bool moved;
    };
    for (const Case& c : {Case{Qt::NoModifier, true}, Case{Qt::ControlModifier, false}}) {
        SCOPED_TRACE(c.moved ? "no keys: a move" : "Ctrl: a copy");
        // A new directory for each pass: the move of the first pass takes scan.tif out of source,
        // and the copy needs it there again.
        QTemporaryDir disk;
        for (const char* folder : {"source", "0", "1", "2"}) {
            ASSERT_TRUE(QDir().mkpath(disk.filePath(folder)));
        }
        QFile page(disk.filePath("source/scan.tif"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("page");
        page.close();

        ThumbnailHost host;
        CQRVKOXIVImageView view;
        view.SetEventSink(&host);
        view.SetFont(MfFontOfTextHeight(12));
        for (int i = 0; i < 3; ++i) {
            view.AddItem(1, i, 1, 1); // each item a folder named by its id
        }
        MfShowWithClientSize(view, 420, 300);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        MfPaintNow(*view.viewport());
        host.pasteAnswer = [](int32_t& effect, VARIANT_BOOL& ok) {
            effect = (effect & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
            ok = VARIANT_TRUE;
        };
        // No item has the id -1, so a drop that never reached HitTest can't look like a hit.
        double droppedOn = -1;
        host.onDrop = [&](const QMimeData& data, int32_t effect, int32_t x, int32_t y, VARIANT_BOOL& ok) {
            int32_t id1 = 0;
            ok = view.HitTest(x, y, id1, droppedOn) ? VARIANT_TRUE : VARIANT_FALSE;
            if (ok) {
                // The id 2.0 is written as "2", which is the name of the folder made above.
                ok = MfFileDroppedInto(data, effect, disk.filePath(QString::number(droppedOn)))
                         ? VARIANT_TRUE
                         : VARIANT_FALSE;
            }
        };

        QMimeData files;
        MfSetFileDropData(files, {CString::FromQString(disk.filePath("source/scan.tif"))}, DROPEFFECT_NONE);
        CRect cell = view.mfGetItems()[2].rcItem;
        // rcItem is in the coordinates of the scrolled content; the drag needs a point in the
        // viewport.
        cell.OffsetRect(0, -view.mfGetScrollPos(1));
        const QPoint over = cell.ToQRect().center();
        EXPECT_EQ(MfDragOver(view.viewport(), over, files, c.keys),
                  c.moved ? Qt::MoveAction : Qt::CopyAction);
        EXPECT_EQ(view.mfGetDropItem().id2, 2) << "the thumbnail under the mouse is the drop target";
        EXPECT_EQ(MfDragAndDrop(view.viewport(), over, files, c.keys),
                  c.moved ? Qt::MoveAction : Qt::CopyAction);
        EXPECT_EQ(droppedOn, 2);
        EXPECT_TRUE(QFileInfo::exists(disk.filePath("2/scan.tif")));
        EXPECT_EQ(QFileInfo::exists(disk.filePath("source/scan.tif")), !c.moved);
        EXPECT_TRUE(view.mfGetDropItem().IsNone()) << "the highlight ends with the drop";
    }
}
