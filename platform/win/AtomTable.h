// The process's atom table: one 16-bit number per text, handed out once and kept for the life of the
// process, so a number stays valid wherever it was stored in this process (and nowhere else).
// Texts are compared exactly (case counts) and have no length limit. Numbers lie in 0xC000-0xFFFE:
// 0 is never an atom and 0xFFFF is left free for callers' own fixed ids.
#pragma once

#include "platform/mfc/CString.h"

#include <cstdint>
#include <string_view>

constexpr uint16_t kFirstAtom = 0xC000;
constexpr uint16_t kLastAtom = 0xFFFE;

// The atom of text, added when missing. An empty text, or a full table, raises
// CInvalidArgException, so no caller ever goes on with the number 0.
uint16_t MfAddAtom(std::string_view text);
// The atom of text; 0 when there is none.
uint16_t MfFindAtom(std::string_view text);
// The text of atom; false (name untouched) when the number is no atom.
bool MfGetAtomName(uint16_t atom, CString& name);
