// Arrays of the class library: of object pointers (not owned), of raw pointers, of bytes, of
// 32-bit values and of texts.
#pragma once

#include "platform/mfc/CArrayBase.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CObArray : public CObject, public CArrayBase<CObject*>
{
    DECLARE_SERIAL(CObArray)
public:
    // Count, then each object; loading adds the objects it reads (the reader decides who owns them).
    void Serialize(CArchive& ar) override;
};

class CPtrArray : public CObject, public CArrayBase<void*>
{
    DECLARE_DYNAMIC(CPtrArray)
};

class CByteArray : public CObject, public CArrayBase<BYTE>
{
    DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public CObject, public CArrayBase<DWORD>
{
    DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CStringArray : public CObject, public CArrayBase<CString>
{
    DECLARE_SERIAL(CStringArray)
public:
    void Serialize(CArchive& ar) override;
};
