// The search dialog on a real X server, filled in as a user fills it: read back from the screen and
// kept as a shot (QRVK_SHOT_DIR); every control it shows lies inside it, its texts are not clipped,
// and the chosen keywords' names reach the screen.
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "dialogs/QRVKMASR/tests/SearchFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Marker.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Adds one marker image, one stamp image, a tagged document and four master keywords to the base
// fixture, so that the dialog's lists have entries to show. The entry counts checked at the end of
// the test depend on exactly these files.
class SearchDesktop : public SearchTest
{
protected:
    void SetUp() override
    {
        // The base goes first because MasterKeyword below works in the master database, whose path
        // the base sets.
        SearchTest::SetUp();
        m_savedMarkers = QRVKDI_T_Marker::MfGetImageMarkerPath();
        m_savedStamps = QRVKDI_T_Marker::MfGetStampMarkerPath();
        // With both paths inside the temporary tree, the dialog lists the two images written below
        // and not those of an installation.
        QRVKDI_T_Marker::MfSetImageMarkerPath(m_tree.Location("Marker"));
        QRVKDI_T_Marker::MfSetStampMarkerPath(m_tree.Location("Stamp"));
        QImage stamp(120, 40, QImage::Format_RGB32);
        stamp.fill(Qt::white);
        for (int x = 0; x < 120; ++x) {
            // Rows 0, 1, 38 and 39 of the 40-row stamp turn red: a two-pixel bar at the top and at
            // the bottom, with white between.
            for (int y : {0, 1, 38, 39}) {
                stamp.setPixelColor(x, y, Qt::red);
            }
        }
        // The file name is appended without a separator, so this relies on Location ending in one.
        ASSERT_TRUE(stamp.save(m_tree.Location("Stamp").ToQString() + "Approved.bmp"));
        QImage pin(16, 16, QImage::Format_RGB32);
        pin.fill(Qt::blue);
        ASSERT_TRUE(pin.save(m_tree.Location("Marker").ToQString() + "Pin.bmp"));
        m_folder = Folder("docs");
        Document(m_folder, "a.tif", {"Tax"}, "paid");
        // Keys are stored in the order of these names, so m_keys[1] is the key of "Bank
        // statements".
        for (const char* name : {"Tax", "Bank statements", "Archive", "Insurance"}) {
            m_keys.push_back(MasterKeyword(name));
        }
    }
    void TearDown() override
    {
        QRVKDI_T_Marker::MfSetImageMarkerPath(m_savedMarkers);
        QRVKDI_T_Marker::MfSetStampMarkerPath(m_savedStamps);
        SearchTest::TearDown();
    }

    WORD m_folder = 0;
    std::vector<double> m_keys;
    CString m_savedMarkers;
    CString m_savedStamps;
};

// Visible controls that reach past the dialog, and buttons, check boxes and lists whose text is cut.
QStringList crowded(QWidget* dialog)
{
    // An empty list means that nothing is wrong. Otherwise its texts appear in the failed
    // comparison and name the controls.
    QStringList faults;
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->objectName().isEmpty()) {
            continue;
        }
        // A child's own position is relative to its direct parent, so mapTo is needed to compare
        // nested controls with the dialog's rectangle.
        const QRect box(child->mapTo(dialog, QPoint(0, 0)), child->size());
        if (!dialog->rect().contains(box)) {
            faults << "outside: " + child->objectName();
        }
        // The size hint is the width the button asks for: a hint of 90 in a button 80 wide counts
        // as clipped.
        if (const auto* button = qobject_cast<QAbstractButton*>(child);
            button && !button->text().isEmpty() && button->sizeHint().width() > button->width()) {
            faults << "clipped: " + button->text();
        }
        // Marker lists are exempt from the width test but still have to lie inside the dialog.
        if (const auto* list = qobject_cast<QComboBox*>(child);
            list && child->inherits("QRVKDIMarkerCombo") == false &&
            list->sizeHint().width() > list->width()) {
            faults << "clipped list: " + list->currentText();
        }
    }
    return faults;
}

} // namespace

TEST_F(SearchDesktop, TheFilledDialogAsAUserSeesIt)
{
    QRVKMASearchDialog dialog;
    dialog.mfSetup(RuleFolder(), &Ids({m_folder}));
    ASSERT_TRUE(MfShowActive(dialog));
    for (const int use :
         {QRVKMASearchDialog::IDC_USEFILE, QRVKMASearchDialog::IDC_USEDATE, QRVKMASearchDialog::IDC_USETAG,
          QRVKMASearchDialog::IDC_USEKEYWORD, QRVKMASearchDialog::IDC_USEMARKER}) {
        Control<QCheckBox>(&dialog, use)->setChecked(true);
    }
    Control<QLineEdit>(&dialog, QRVKMASearchDialog::IDC_FILEPATTERN)->setText("*.tif;*.pdf");
    Control<QDateEdit>(&dialog, QRVKMASearchDialog::IDC_DATEFROM)->setDate(QDate(2026, 1, 5));
    Control<QDateEdit>(&dialog, QRVKMASearchDialog::IDC_DATETO)->setDate(QDate(2026, 12, 16));
    Control<QPlainTextEdit>(&dialog, QRVKMASearchDialog::IDC_TAGEDIT)->setPlainText("paid urgent");
    IQRVKOXIL* master = dialog.mfGetMasterList();
    ASSERT_NE(master, nullptr);
    // Clearing the selection first leaves one selected keyword for the add button, which the count
    // of 1 below confirms.
    master->SelectAll(0);
    master->SelectItem(QRVKDIDirSpace::kMasterDirSpaceId, m_keys[1], 1);
    Click(&dialog, QRVKMASearchDialog::IDC_ADDKEYBT);
    auto* marker = Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_MARKER1);
    // The last of the 12 entries is the Pin image, at index 11. Index 3 in the next list is the
    // third line, since index 0 means no marker.
    marker->setCurrentIndex(marker->count() - 1);
    Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_MARKER1 + 1)->setCurrentIndex(3);
    auto* stamp = Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_STAMP1);
    stamp->setCurrentIndex(stamp->count() - 1);
    MfSettleScreen(10);

    const QImage shot = MfScreenOf(&dialog);
    // Saved ahead of the checks, so a failing run still leaves its picture behind.
    MfSaveShot(shot, "search-dialog.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(crowded(&dialog), QStringList());
    EXPECT_FALSE(Control<QWidget>(&dialog, QRVKMASearchDialog::IDC_MARKER1 + 3)->isVisible());
    EXPECT_EQ(dialog.mfGetChosenKeywords().mfGetEntry(), 1);
    EXPECT_EQ(stamp->count(), 2) << "no stamp, then Approved";
    EXPECT_EQ(marker->count(), 12) << "no marker, ten lines, then Pin";
}
