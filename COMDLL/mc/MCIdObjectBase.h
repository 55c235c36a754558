// The base of every object that collections sort and search: an id and a name, both empty here.
// An "id object" is one of this class or derived from it; comparing with anything else is false.
#pragma once

#include "platform/mfc/CObject.h"

class MCIdObjectBase : public CObject
{
    DECLARE_SERIAL(MCIdObjectBase)
public:
    MCIdObjectBase() = default;

    void Serialize(CArchive& ar) override;

    virtual double mfGetId() const { return 0.0; }
    virtual const char* mfGetName() const { return ""; }
    virtual void mfSetId(double) {}
    virtual void mfSetName(const char*) {}

    virtual bool mfIsIdEqual(double id) const { return mfGetId() == id; }
    virtual bool mfIsIdEqual(const CObject* other) const;
    virtual bool mfIsIdLess(double id) const { return mfGetId() < id; }
    virtual bool mfIsIdLess(const CObject* other) const;
    // Names compare case-insensitively in the locale's order (COMDLL/mc/MfNameOrder.h).
    virtual bool mfIsNameEqual(const char* name) const;
    virtual bool mfIsNameEqual(const CObject* other) const;
    virtual bool mfIsNameLess(const char* name) const;
    virtual bool mfIsNameLess(const CObject* other) const;

    // The object as an id object, or null when it is none.
    static const MCIdObjectBase* MfAsIdObject(const CObject* object);
};
