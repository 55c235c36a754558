/*
 * Hands out stable indexes for pairs of theme name and icon kind. Each public function reaches the
 * one shared list through imageList and works under its mutex; file names are first turned into a
 * theme name by MIME type and then registered like the others.
 */
#include "platform/win/SystemImageList.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct ImageList
{
    std::mutex mutex;
    std::vector<SystemIconEntry> entries;
    // Maps each pair to its position in entries; the two grow together and nothing is erased,
    // which keeps indexes valid.
    std::map<std::pair<std::string, int>, int32_t> index;
};

ImageList& imageList()
{
    static ImageList* list = new ImageList; // indexes stay valid while anything may still paint
    return *list;
}

} // namespace

int32_t MfGetSystemImageIndex(const CString& themeName, SystemIconKind kind)
{
    ImageList& list = imageList();
    const std::lock_guard lock(list.mutex);
    // The kind is part of the key, so one theme name with two kinds gets two entries.
    const auto key = std::make_pair(themeName.str(), static_cast<int>(kind));
    if (const auto found = list.index.find(key); found != list.index.end()) {
        return found->second;
    }
    const auto index = static_cast<int32_t>(list.entries.size());
    list.entries.push_back(SystemIconEntry{themeName, kind});
    list.index.emplace(key, index);
    return index;
}

int32_t MfGetFileImageIndex(const CString& fileName)
{
    static const QMimeDatabase database;
    // MatchExtension goes by the name alone and does not open the file.
    const QMimeType type = database.mimeTypeForFile(fileName.ToQString(), QMimeDatabase::MatchExtension);
    const QString name = type.isValid() ? type.iconName() : QString();
    return MfGetSystemImageIndex(CString::FromQString(name), SystemIconKind::File);
}

bool MfGetSystemImageEntry(int32_t index, SystemIconEntry& entry)
{
    ImageList& list = imageList();
    const std::lock_guard lock(list.mutex);
    if (index < 0 || static_cast<size_t>(index) >= list.entries.size()) {
        return false;
    }
    // Copied out under the lock, because a later push_back may move the entries.
    entry = list.entries[static_cast<size_t>(index)];
    return true;
}

int32_t MfGetSystemImageCount()
{
    ImageList& list = imageList();
    const std::lock_guard lock(list.mutex);
    return static_cast<int32_t>(list.entries.size());
}
