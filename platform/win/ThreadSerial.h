// A thread's identity as the system keys connections and spaces by it: a 32-bit serial that is
// never reused in the process (kernel and pthread ids are reused).
#pragma once

#include <cstdint>

uint32_t MfCurrentThreadSerial();
