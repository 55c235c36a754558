// Every setup page and the folder thumbnail dialog on a real X server, as a user opens them: each
// is shown, read back from the screen and kept as a shot (QRVK_SHOT_DIR), and no control of a page
// lies outside it or over another one.
#include "platform/win/MountedDrives.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/CPropertyPage.h"
#include "settings/dialogs/QRVKEVFolDLG.h"
#include "settings/dialogs/QRVKEVPropertyPageApp.h"
#include "settings/dialogs/QRVKEVPropertyPageStamp.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Controls that overlap, or that reach past the page: what a clipped or crowded layout shows.
QStringList crowded(QWidget* page)
{
    // One line for each fault; an empty list means the layout is fine, and a failing comparison
    // prints the names of the controls involved.
    QStringList faults;
    std::vector<QWidget*> controls;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        // Hidden children are left out, and so are group boxes, which surround other controls on
        // purpose, and the inner parts of combo boxes and scroll areas, which lie inside their
        // owner.
        if (!child->isVisible() || qobject_cast<QGroupBox*>(child) || child->parentWidget() == nullptr ||
            child->parentWidget()->inherits("QComboBox") ||
            child->parentWidget()->inherits("QAbstractScrollArea") || child->inherits("QScrollBar") ||
            child->parentWidget()->inherits("QAbstractScrollArea")) {
            continue;
        }
        // Only controls that show text or take input are compared; plain container widgets would
        // overlap their contents.
        if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child) ||
            qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
            child->inherits("QAbstractItemView")) {
            controls.push_back(child);
        }
    }
    const QRect inside = page->rect();
    for (size_t i = 0; i < controls.size(); ++i) {
        // Children may sit in different parents, so each rectangle is mapped to the page's
        // coordinates before any comparison.
        const QRect a(controls[i]->mapTo(page, QPoint(0, 0)), controls[i]->size());
        // Touching the edge is allowed: on a page 400 wide, a control 100 wide fits at x = 300 but
        // not at 301.
        if (!inside.contains(a)) {
            faults << "outside: " + controls[i]->objectName() + " " + controls[i]->metaObject()->className();
        }
        // The size hint is the width the text asks for; a label narrower than that cuts its text
        // off.
        if (const auto* label = qobject_cast<QLabel*>(controls[i]);
            label && !label->text().isEmpty() && label->sizeHint().width() > label->width()) {
            faults << "clipped label: " + label->text();
        }
        if (const auto* button = qobject_cast<QAbstractButton*>(controls[i]);
            button && button->sizeHint().width() > button->width()) {
            faults << "clipped button: " + button->text();
        }
        // Starting at i + 1 compares each pair once and no control with itself.
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect b(controls[j]->mapTo(page, QPoint(0, 0)), controls[j]->size());
            // Controls that only touch do not intersect. A control and its own descendant are
            // exempt, as one naturally lies inside the other.
            if (a.intersects(b) && !controls[i]->isAncestorOf(controls[j]) &&
                !controls[j]->isAncestorOf(controls[i])) {
                faults << "overlap: " + controls[i]->objectName() + "/" + controls[j]->objectName();
            }
        }
    }
    return faults;
}

} // namespace

TEST(SetupDesktop, EveryPageAndTheFolderDialogAsAUserSeesThem)
{
    TempProgramTree tree;
    // Done before the first settings object exists, so that all of them work with this tree's
    // template.
    QRVKEVIF::MfSetTemplatePath(tree.Location("Template"));
    TestPrompter().Clear();
    QImage stamp(120, 48, QImage::Format_RGB32);
    stamp.fill(Qt::white);
    for (int y = 4; y < 44; ++y) {
        for (int x = 4; x < 116; ++x) {
            // Leaves a red frame 4 pixels thick with a white margin of 4 around it: columns 4 to 7
            // and 112 to 115, rows 4 to 7 and 40 to 43.
            if (x < 8 || x > 111 || y < 8 || y > 39) {
                stamp.setPixelColor(x, y, Qt::red);
            }
        }
    }
    ASSERT_TRUE(stamp.save(tree.Location("Stamp").ToQString() + "Approved.bmp"));
    {
        QRVKEVIF settings;
        // The mfSet call picks the folder that the following writes go to: the interval is stored
        // in the env folder, and after the second mfSet both ports go to the app folder.
        ASSERT_TRUE(settings.mfSet(QRVKEVKey::SearchDrive,
                                   QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)));
        ASSERT_TRUE(settings.mfWrite(QRVKEVKey::DataFolderSerchTime, "60"));
        ASSERT_TRUE(settings.mfSet(QRVKEVKey::FtpControlPort,
                                   QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP)));
        ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpControlPort, "2121"));
        ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpTransPort, "2020"));
    }

    // Two drives mounted beside the system's own, one of them searched.
    const QString mounts = tree.Root().ToQString() + "mountinfo";
    for (const char* drive : {"home", "scans"}) {
        QDir().mkpath(tree.Root().ToQString() + drive);
    }
    QFile table(mounts);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(QString("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n3 1 8:2 / %1home rw - ext4 /dev/sda2 rw\n"
                        "4 1 8:3 / %1scans rw - xfs /dev/sdb1 rw\n")
                    .arg(tree.Root().ToQString())
                    .toUtf8());
    table.close();
    // Must come before the sheet is shown, or the System page would list the real machine's
    // drives.
    MfSetMountTableFile(CString::FromQString(mounts));
    {
        QRVKEVIF settings;
        ASSERT_TRUE(settings.mfSet(QRVKEVKey::SearchDrive,
                                   QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)));
        // Only scans is stored as searched, so the shot shows one checked and one unchecked drive.
        ASSERT_TRUE(settings.mfWrite(QRVKEVKey::SearchDrive, tree.Root() + "scans"));
    }

    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(31, 1);
    ASSERT_TRUE(MfShowActive(sheet));
    // A single answer is enough: the Launch Application page asks a chooser, while the stamp below
    // is added by its path.
    TestPrompter().PlanPaths({"/bin/true"});
    // Indexed by page, so the names must keep the order of the pages that mask 31 brings.
    const char* const shots[] = {"setup-system.png", "setup-ftp.png", "setup-ats.png", "setup-launch.png",
                                 "setup-stamp.png"};
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
        ASSERT_TRUE(sheet.SetActivePage(i));
        // Pages 3 and 4 each get an entry, so that their lists are drawn with content.
        if (i == 3) {
            sheet.mfGetAppPage()->mfAdd();
        }
        if (i == 4) {
            sheet.mfGetStampPage()->mfAddStampItem(tree.Location("Stamp") + "Approved.bmp");
        }
        // Painting on a real X server takes its time; the shot is taken only after the screen has
        // settled.
        MfSettleScreen();
        const QImage shot = MfScreenOf(&sheet);
        // Saved before the checks, so the picture of a failing page is kept. The checks are not
        // fatal, and the remaining pages are still shot.
        MfSaveShot(shot, shots[i]);
        EXPECT_FALSE(shot.isNull());
        EXPECT_EQ(crowded(sheet.GetPage(i)), QStringList()) << shots[i];
    }
    // Choosers are recorded with an empty text, so the pattern keeps only real messages, and there
    // must be none.
    EXPECT_TRUE(TestPrompter().ShownTexts().filter(QRegularExpression(".+")).isEmpty());
    sheet.mfPressCancel();
    MfSetMountTableFile(CString());

    const CString folder = tree.Root() + "managed";
    QDir().mkpath(folder.ToQString());
    QRVKEVFolDLG dialog;
    dialog.mfSetDir(folder);
    ASSERT_TRUE(MfShowActive(dialog));
    MfSettleScreen();
    MfSaveShot(MfScreenOf(&dialog), "folder-thumbnail.png");
    // The dialog is passed as a whole, so the same layout rules apply to it as to a single page.
    EXPECT_EQ(crowded(&dialog), QStringList());
    dialog.reject();
}
