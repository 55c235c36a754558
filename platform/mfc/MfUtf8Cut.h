// The one cut of UTF-8 text to a fixed byte limit: every fixed-size field of the system (names,
// paths, message buffers) is filled through it, so no field ever ends inside a character.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the longest prefix of text that holds at most maxBytes bytes and does not end
// inside a UTF-8 character. Bytes that are no valid UTF-8 count as characters of their own.
size_t MfUtf8CutLength(std::string_view text, size_t maxBytes);
