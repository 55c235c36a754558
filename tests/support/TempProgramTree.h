// A temporary program tree for one test: bin/ (the program folder the lookups are pointed at) and
// the location folders beside it, with the built templates copied into Template/.
#pragma once

#include "platform/mfc/CString.h"

#include <QTemporaryDir>

class TempProgramTree
{
public:
    TempProgramTree();
    ~TempProgramTree();
    TempProgramTree(const TempProgramTree&) = delete;
    TempProgramTree& operator=(const TempProgramTree&) = delete;

    // The tree's root, with a trailing "/".
    CString Root() const;
    // The program folder, with a trailing "/".
    CString ProgramFolder() const;
    // A location folder ("Template", "Env", ...), with a trailing "/".
    CString Location(const char* name) const;

private:
    QTemporaryDir m_dir;
};
