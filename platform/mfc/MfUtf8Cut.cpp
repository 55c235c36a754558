#include "platform/mfc/MfUtf8Cut.h"

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The number of bytes a character starting with lead takes; 1 for a byte that starts none.
size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}

} // namespace

size_t MfUtf8CutLength(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text.size();
    }
    // Back off over the continuation bytes before the cut to the start of their character, and
    // keep that character only when it ends before the cut.
    size_t start = maxBytes;
    size_t back = 0;
    while (start > 0 && back < 3 && isContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
        ++back;
    }
    if (back == 0 || isContinuation(static_cast<unsigned char>(text[start]))) {
        return maxBytes;
    }
    const size_t length = sequenceLength(static_cast<unsigned char>(text[start]));
    return start + length <= maxBytes ? maxBytes : start;
}
