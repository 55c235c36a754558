/*
 * Turns the viewer window's last place into an opening rectangle and back into profile keys.
 * MfLoadFramePlace yields a usable place only when position and size all parse, otherwise a null
 * one, and MfOpeningPlace reads that null as a request for the default size. Whichever rectangle
 * it starts from then goes through MfFitOnScreen against the chosen screen's available area.
 * Nothing is cached between calls: loading and saving both go to the profile.
 */
#include "viewer/QRVKDWFramePlace.h"

#include "COMDLL/MfPath.h"
#include "platform/win/PrivateProfile.h"
#include "settings/QRVKEVIF.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <string>

namespace {

constexpr const char* kSection = "Frame";
constexpr uint32_t kReadSize = 64;

CString profilePath()
{
    return MfPathAdd(QRVKEVIF::MfGetAppPath(), "QRVKDW.ini");
}

// A whole number of the profile; nullopt when the key is missing or holds anything else.
std::optional<int> readInt(const char* key)
{
    const CString text = GetPrivateProfileString(kSection, key, "", kReadSize, profilePath());
    bool ok = false;
    const int value = text.ToQString().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The screen of a kept place (the one holding its centre), else the one under the pointer.
const QScreen* screenFor(const QRect& place)
{
    if (place.isValid()) {
        if (const QScreen* screen = QGuiApplication::screenAt(place.center())) {
            return screen;
        }
    }
    if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
        return screen;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

QRVKDWFramePlace MfLoadFramePlace()
{
    QRVKDWFramePlace place;
    const auto left = readInt("Left");
    const auto top = readInt("Top");
    const auto width = readInt("Width");
    const auto height = readInt("Height");
    // One missing or damaged number drops the whole place, so a kept position is never paired with
    // a made-up size. Maximized is optional and counts as off when unreadable.
    if (left && top && width && height && *width > 0 && *height > 0) {
        place.normal = QRect(*left, *top, *width, *height);
        place.maximized = readInt("Maximized").value_or(0) != 0;
    }
    return place;
}

bool MfSaveFramePlace(const QRVKDWFramePlace& place)
{
    const CString file = profilePath();
    bool written = true;
    const std::pair<const char*, int> values[] = {{"Left", place.normal.x()},
                                                  {"Top", place.normal.y()},
                                                  {"Width", place.normal.width()},
                                                  {"Height", place.normal.height()},
                                                  {"Maximized", place.maximized ? 1 : 0}};
    for (const auto& [key, value] : values) {
        // The write stands before && so that an earlier failure does not skip the remaining keys.
        written = WritePrivateProfileString(kSection, key, std::to_string(value), file) && written;
    }
    return written;
}

QRect MfFitOnScreen(const QRect& wanted, const QRect& available, const QMargins& frame)
{
    const QRect inside = available.marginsRemoved(frame);
    // The frame alone fills the area, so there is nothing to fit into and the clamps below would
    // have no valid range.
    if (inside.isEmpty()) {
        return wanted;
    }
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(inside.size()));
    // QRect::right() is left + width - 1, hence the + 1. With 1920 by 1080 available at 0,0 and
    // margins 8, 32, 8, 8, inside spans x 8 to 1911; a window 500 wide wanted at x 1800 moves to
    // 1912 - 500 = 1412. Bounding the size first keeps the upper limit from falling below the
    // lower one.
    fitted.moveLeft(std::clamp(fitted.left(), inside.left(), inside.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), inside.top(), inside.bottom() + 1 - fitted.height()));
    return fitted;
}

QRect MfOpeningPlace(const QRVKDWFramePlace& kept, const QSize& defaultSize)
{
    const QScreen* screen = screenFor(kept.normal);
    if (!screen) {
        return kept.normal.isValid() ? kept.normal : QRect(QPoint(), defaultSize);
    }
    const QRect available = screen->availableGeometry();
    QRect wanted = kept.normal;
    if (!wanted.isValid()) {
        wanted = QRect(QPoint(), defaultSize);
        wanted.moveCenter(available.center());
    }
    return MfFitOnScreen(wanted, available, kQRVKDWFrameAllowance);
}
