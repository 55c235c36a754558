// The one UTF-8 cut lives in the platform layer, beneath the exception classes that need it too.
#pragma once

#include "platform/mfc/MfUtf8Cut.h"
