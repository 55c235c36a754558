// The results of the record array searches; a record found is valid until the array next changes.
#pragma once

#include "COMDLL/mc/MCResPtr.h"
#include "COMDLL/mc/TCHARPATH.h"
#include "COMDLL/mc/TOBJECT.h"
#include "platform/mfc/MfcTypes.h"

using MCResMTHP_STR = MCResPtr<char>;
using MCResMTHP_DWORD = MCResPtr<DWORD>;
using MCResMTHP_DOUBLE = MCResPtr<double>;
using MCResTCHARPATH = MCResPtr<TCHARPATH>;
using MCResTOBJECT = MCResPtr<TOBJECT>;
