// The walk over a sorted collection: moves, reads, removals and replacements act on an inner
// iterator over its container; inserts go through the collection's sorted mfAdd and leave the
// position on the item it was on.
#pragma once

#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCObjectIterator.h"

class MCObSortedCollection;

class MCObSortedColIterator : public MCObjectIterator
{
public:
    explicit MCObSortedColIterator(MCObSortedCollection* collection);

    void mfTop() override { m_inner.mfTop(); }
    void mfLast() override { m_inner.mfLast(); }
    void mfNext() override { m_inner.mfNext(); }
    void mfPrev() override { m_inner.mfPrev(); }
    int32_t mfGetEntry() const override { return m_inner.mfGetEntry(); }
    bool mfIsOver() const override { return m_inner.mfIsOver(); }
    CObject* mfGetObject() const override { return m_inner.mfGetObject(); }
    void mfRemove(BOOL del) override { m_inner.mfRemove(del); }
    void mfAddAfter(CObject* object) override;
    void mfAddBefore(CObject* object) override;
    // An iterator that was over stays over.
    void mfAddTail(CObject* object) override;
    // The order is not re-established.
    void mfSet(CObject* object, BOOL del) override { m_inner.mfSet(object, del); }
    std::unique_ptr<MCObjectIterator> mfClone() const override;
    void mfSetOver() override { m_inner.mfSetOver(); }

private:
    void mfAddSorted(CObject* object);

    MCObSortedCollection* m_pCollection;
    MCObIterator m_inner;
};
