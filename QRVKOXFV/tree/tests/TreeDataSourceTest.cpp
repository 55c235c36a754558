// Both tree controls fill the data source a host hands them: its own records come out of the
// clipboard and out of the drag beside the folder's file list.
#include "QRVKOXFV/tree/tests/TreeFixtures.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "platform/win/ShellFileDrop.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

// The same check runs over two routes. The copy command and the drag start command each receive a
// data source that already holds a record, the tree adds the selected folder to it, and expectBoth
// reads record and file list back from the resulting MIME data.
TEST(TreeData, TheHostsRecordsComeOutOfTheClipboardAndTheDragBesideTheFolder)
{
    for (const TreeKind& kind : kTreeKinds) {
        SCOPED_TRACE(kind.name);
        TempTree disk;
        disk.MakeFolder("Contracts");
        const std::unique_ptr<ControlHost> tree = TreeOver(kind, disk.Root());
        ControlHost& host = *tree;
        HTREEITEM const folder = ShowFolder(host, disk.Path("Contracts"));
        ASSERT_TRUE(folder);
        // Both commands act on the selected folder, so the caret decides which path ends up in the
        // file list.
        host.Tree()->mfSelectCaret(folder);

        // A host's own data source with one of its records, as the bars make them.
        auto sourceWithRecord = [](int32_t purpose) {
            auto source = std::make_unique<QRVKDDDataSource>(purpose);
            auto* record = new MCStringObject;
            record->m_str = "Contracts record";
            source->mfAdd(record);
            // Comes after mfAdd, when the record is already in the source. The kind given here is
            // the one mfGetHeader must return on the reading side.
            source->mfCacheData(QRVKDD_KIND_MANAGEDFOLDERS);
            return source;
        };
        // A failed ASSERT in this lambda leaves only the lambda, so the test goes on to the next
        // route.
        auto expectBoth = [&](const QMimeData* mime, const char* where) {
            SCOPED_TRACE(where);
            ASSERT_TRUE(mime);
            QRVKDDDataObject data;
            data.mfAttachDataObject(mime);
            EXPECT_EQ(data.mfGetHeader(), QRVKDD_KIND_MANAGEDFOLDERS);
            MCObCollection records;
            data.mfGetData(records);
            ASSERT_EQ(records.mfGetEntry(), 1);
            // Going through dynamic_cast, a record that came back as another type gives null and
            // fails the check below instead of being misread.
            auto* record = dynamic_cast<MCStringObject*>(records[0]);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->m_str, CString("Contracts record"));
            EXPECT_EQ(data.mfGetFiles(), QStringList{disk.Path("Contracts")}) << "the folder's file list";
        };

        // The clipboard outlives a pass of the loop. Clearing it keeps the data of the first tree
        // from satisfying the check for the second.
        QApplication::clipboard()->clear();
        // The command gets a bare pointer by reference, so this owner keeps the source alive
        // during the call and the checks after it.
        const std::unique_ptr<QRVKDDDataSource> copied = sourceWithRecord(0);
        EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_COPY, 0, Variant::FromByRef(copied.get())),
                  static_cast<int32_t>(SFRESULT_OK));
        expectBoth(QApplication::clipboard()->mimeData(), "the clipboard");
        EXPECT_EQ(MfGetPreferredDropEffect(*QApplication::clipboard()->mimeData()),
                  static_cast<DWORD>(DROPEFFECT_COPY));

        std::unique_ptr<QMimeData> dragged;
        // Stands in for the drag loop, which would wait for a real mouse. It keeps a copy of the
        // MIME data to be read once the command has returned, and answers as if the target had
        // copied.
        host.Tree()->mfSetDragRunner([&](COleDataSource& source, int32_t) {
            dragged = source.CloneMimeData();
            return DROPEFFECT_COPY;
        });
        const std::unique_ptr<QRVKDDDataSource> drag = sourceWithRecord(1);
        EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_DRAGSTART, 0, Variant::FromByRef(drag.get())),
                  static_cast<int32_t>(SFRESULT_OK));
        expectBoth(dragged.get(), "the drag");
    }
}
