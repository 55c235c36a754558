// The result of an object search of the iterators.
#pragma once

#include "COMDLL/mc/MCResPtr.h"

class CObject;

using MCResCObjectPtr = MCResPtr<CObject>;
