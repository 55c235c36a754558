/*
 * Compares objects by id or name for sorting and searching. Both sides are read through the
 * virtual mfGetId and mfGetName, so a derived class only has to supply the values; a CObject
 * argument first passes through MfAsIdObject.
 */
#include "COMDLL/mc/MCIdObjectBase.h"

#include "COMDLL/mc/MfNameOrder.h"

IMPLEMENT_SERIAL(MCIdObjectBase, CObject, 1)

void MCIdObjectBase::Serialize(CArchive&)
{
}

const MCIdObjectBase* MCIdObjectBase::MfAsIdObject(const CObject* object)
{
    // The null test comes first because IsKindOf needs an object.
    return object && object->IsKindOf(RUNTIME_CLASS(MCIdObjectBase))
               ? static_cast<const MCIdObjectBase*>(object)
               : nullptr;
}

bool MCIdObjectBase::mfIsIdEqual(const CObject* other) const
{
    const MCIdObjectBase* id = MfAsIdObject(other);
    return id && mfGetId() == id->mfGetId();
}

bool MCIdObjectBase::mfIsIdLess(const CObject* other) const
{
    const MCIdObjectBase* id = MfAsIdObject(other);
    // An object of another kind is neither less nor equal, so false does not mean greater or
    // equal.
    return id && mfGetId() < id->mfGetId();
}

bool MCIdObjectBase::mfIsNameEqual(const char* name) const
{
    return MfIsSameName(mfGetName(), name);
}

bool MCIdObjectBase::mfIsNameEqual(const CObject* other) const
{
    const MCIdObjectBase* id = MfAsIdObject(other);
    return id && MfIsSameName(mfGetName(), id->mfGetName());
}

bool MCIdObjectBase::mfIsNameLess(const char* name) const
{
    return MfCompareNames(mfGetName(), name) < 0;
}

bool MCIdObjectBase::mfIsNameLess(const CObject* other) const
{
    const MCIdObjectBase* id = MfAsIdObject(other);
    return id && MfCompareNames(mfGetName(), id->mfGetName()) < 0;
}
