// The system's version, the one text every program's About box shows: what a version resource
// held for each program, kept once for all of them.
#pragma once

inline constexpr const char* kProgramVersion = "1.0";
