// Which member of a document a viewer program shows first: the number the main program puts last on
// the command line, corrected into the members there are.
#pragma once

#include <QStringList>

#include <cstdint>

// The number read from the last argument as atol reads it (leading blanks, a sign, digits; anything
// else ends it, nothing gives 0), corrected into 1 to count; 0 when count is below 1. Arguments are
// the program's, without the program itself.
int32_t MfMemberNumberFromArguments(const QStringList& arguments, int32_t count);
