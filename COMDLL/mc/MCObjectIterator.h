// The position-based walk over one kind of container, behind MCObIterator. Operations on an
// iterator that is over (on no item) change nothing, except mfAddTail, the moves to top or last and
// mfSetOver. Every insert and mfSet raises CMemoryException for a null object.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <memory>

class CObject;

class MCObjectIterator
{
public:
    virtual ~MCObjectIterator() = default;

    virtual void mfTop() = 0;
    virtual void mfLast() = 0;
    virtual void mfNext() = 0;
    virtual void mfPrev() = 0;
    virtual int32_t mfGetEntry() const = 0;
    virtual bool mfIsOver() const = 0;
    virtual CObject* mfGetObject() const = 0;
    // Takes the item out and moves on to the next one; deletes it when del is set, unless the
    // container still holds it elsewhere.
    virtual void mfRemove(BOOL del) = 0;
    virtual void mfAddAfter(CObject* object) = 0;
    virtual void mfAddBefore(CObject* object) = 0;
    virtual void mfAddTail(CObject* object) = 0;
    // Puts object in place of the item, unless it is that item; deletes the old one when del is
    // set, unless the container still holds it elsewhere.
    virtual void mfSet(CObject* object, BOOL del) = 0;
    virtual std::unique_ptr<MCObjectIterator> mfClone() const = 0;
    virtual void mfSetOver() = 0;

protected:
    MCObjectIterator() = default;
    MCObjectIterator(const MCObjectIterator&) = default;
    MCObjectIterator& operator=(const MCObjectIterator&) = default;
};
