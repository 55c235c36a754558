/*
 * Asks the system for the figures of the file system that holds a folder, then turns them into the
 * text, bar share and red flag that the pane paints. A failed query passes through as the default
 * state: no text, no bar, no caution.
 */
#include "mainapp/frame/QRVKMADiskSpace.h"

#include <charconv>
#include <string>
#include <sys/statvfs.h>

QRVKMADiskUsage MfQueryDiskUsage(const CString& folder)
{
    struct statvfs info = {};
    if (folder.IsEmpty() || ::statvfs(folder, &info) != 0) {
        return {};
    }
    // Block counts are in f_frsize units; f_bsize stands in when that is zero.
    const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return {true, uint64_t(info.f_blocks) * unit, uint64_t(info.f_bfree) * unit,
            uint64_t(info.f_bavail) * unit};
}

QRVKMADiskPaneState MfMakeDiskPaneState(const QRVKMADiskUsage& usage, uint64_t cautionBytes)
{
    QRVKMADiskPaneState state;
    if (!usage.ok) {
        return state;
    }
    state.caution = usage.available < cautionBytes;
    const uint64_t used = usage.total > usage.free ? usage.total - usage.free : 0;
    const char* format = "%llu Byte / %llu Byte";
    int shift = 0;
    if (used > (uint64_t(1) << 20)) {
        format = "%llu MB / %llu MB";
        shift = 20;
    } else if (used > 1024) {
        format = "%llu KB / %llu KB";
        shift = 10;
    }
    const unsigned long long usedUnits = used >> shift;
    const unsigned long long totalUnits = usage.total >> shift;
    state.text = CString::Formatted(format, usedUnits, totalUnits);
    // The share comes from the truncated units: 1,572,864 of 4,194,304 bytes gives 1 MB / 4 MB and
    // 0.25.
    if (shift > 0 && totalUnits > 0) {
        state.ratio = double(usedUnits) / double(totalUnits);
    }
    return state;
}

uint64_t MfParseCautionDiskRest(const CString& text)
{
    CString trimmed = text;
    trimmed.Trim();
    const std::string& digits = trimmed.str();
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing must reach the last character, so "12x" gives 0, not 12.
    return error == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? value : 0;
}
