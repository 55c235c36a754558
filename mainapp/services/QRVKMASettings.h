// The main program's settings: the env file in the Env location folder, and the program's own
// profile ("QRVKMA.ini" in the program folder), which keeps the layout of its bars.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QByteArray>

// A key of the env file ("env/<section>/<key>"); def when it is missing or empty.
CString MfReadEnvSetting(const char* keyPath, const char* def);
BOOL MfWriteEnvSetting(const char* keyPath, const CString& value);

// The profile file's path.
CString MfGetProfilePath();
// An integer of the profile; def when the key is missing or holds no number.
int MfGetProfileInt(const char* section, const char* key, int def);
BOOL MfWriteProfileInt(const char* section, const char* key, int value);
// Bytes kept in the profile (as base64 text); empty when missing or damaged.
QByteArray MfGetProfileBinary(const char* section, const char* key);
BOOL MfWriteProfileBinary(const char* section, const char* key, const QByteArray& bytes);
