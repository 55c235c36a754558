// Where the viewer's window opens: a kept place or the first size centred, moved and if need be made
// smaller so that it and a window manager's frame lie wholly on the screen; the place kept in the
// viewer's profile between starts.
#include "COMDLL/MfPath.h"
#include "platform/win/PrivateProfile.h"
#include "settings/QRVKEVIF.h"
#include "viewer/QRVKDWFramePlace.h"
#include "viewer/tests/ViewerFixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace {

QString str(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

TEST(FramePlace, AWindowAndItsFrameAreFittedWhollyOntoTheScreen)
{
    const QMargins frame(8, 32, 8, 8);
    const QRect screen(0, 0, 1280, 1000);
    const QRect second(1280, 0, 1024, 768);
    const struct
    {
        QRect wanted;
        QRect available;
        QRect expected;
    } cases[] = {
        {{100, 100, 500, 500}, screen, {100, 100, 500, 500}},
        // The place a window manager gave the viewer on a 1000-pixel screen: its bottom was off it.
        {{0, 515, 500, 500}, screen, {8, 492, 500, 500}},
        {{3000, 2000, 500, 500}, screen, {772, 492, 500, 500}},
        {{-400, -300, 500, 500}, screen, {8, 32, 500, 500}},
        {{100, 100, 2000, 1500}, screen, {8, 32, 1264, 960}},
        {{1300, 10, 500, 500}, second, {1300, 32, 500, 500}},
        {{2200, 600, 500, 500}, second, {1796, 260, 500, 500}},
        // No room at all: left as it was.
        {{10, 10, 500, 500}, QRect(), {10, 10, 500, 500}},
    };
    for (const auto& c : cases) {
        const QRect fitted = MfFitOnScreen(c.wanted, c.available, frame);
        EXPECT_EQ(fitted, c.expected) << str(c.wanted).toStdString() << " gave " << str(fitted).toStdString();
        if (c.available.isValid()) {
            EXPECT_TRUE(c.available.contains(fitted.marginsAdded(frame)));
        }
    }
}

TEST_F(ViewerTest, TheOpeningPlaceIsTheKeptOneOrTheFirstSizeCentredOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect centred(QPoint(), QSize(500, 500));
    centred.moveCenter(available.center());
    const struct
    {
        QRect kept;
        QRect expected;
    } cases[] = {
        {QRect(), MfFitOnScreen(centred, available, kQRVKDWFrameAllowance)},
        {QRect(available.left() + 40, available.top() + 50, 400, 300),
         QRect(available.left() + 40, available.top() + 50, 400, 300)},
        // Kept on a screen that is gone: brought onto the one there is.
        {QRect(available.right() + 900, available.bottom() + 700, 400, 300),
         MfFitOnScreen(QRect(available.right() + 900, available.bottom() + 700, 400, 300), available,
                       kQRVKDWFrameAllowance)},
    };
    for (const auto& c : cases) {
        QRVKDWFramePlace kept;
        kept.normal = c.kept;
        const QRect place = MfOpeningPlace(kept, QSize(500, 500));
        EXPECT_EQ(place, c.expected) << str(c.kept).toStdString();
        EXPECT_TRUE(available.contains(place.marginsAdded(kQRVKDWFrameAllowance)))
            << str(place).toStdString();
    }
}

TEST_F(ViewerTest, ThePlaceIsKeptInTheViewersProfileAndADamagedOneIsNone)
{
    const CString profile = MfPathAdd(QRVKEVIF::MfGetAppPath(), "QRVKDW.ini");
    EXPECT_FALSE(MfLoadFramePlace().normal.isValid()) << "nothing kept at first";
    QRVKDWFramePlace place;
    place.normal = QRect(-20, 40, 640, 480);
    place.maximized = true;
    ASSERT_TRUE(MfSaveFramePlace(place));
    const QRVKDWFramePlace read = MfLoadFramePlace();
    EXPECT_EQ(read.normal, place.normal);
    EXPECT_TRUE(read.maximized);
    EXPECT_EQ(GetPrivateProfileString("Frame", "Left", "", 64, profile), CString("-20"));
    EXPECT_EQ(GetPrivateProfileString("Frame", "Maximized", "", 64, profile), CString("1"));

    const struct
    {
        const char* key;
        const char* value;
    } damaged[] = {{"Width", "abc"}, {"Height", "0"}, {"Width", "-5"}, {"Top", ""}};
    for (const auto& d : damaged) {
        ASSERT_TRUE(MfSaveFramePlace(place));
        ASSERT_TRUE(WritePrivateProfileString("Frame", d.key, d.value, profile));
        EXPECT_FALSE(MfLoadFramePlace().normal.isValid()) << d.key << "=" << d.value;
    }
}
