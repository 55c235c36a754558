// The walk over an object array by index; -1 is the index of an iterator that is over.
#pragma once

#include "COMDLL/mc/MCObjectIterator.h"

class CObArray;

class MCObArrayIterator : public MCObjectIterator
{
public:
    // At index 0, or over when the array is empty.
    explicit MCObArrayIterator(CObArray* array);

    void mfTop() override;
    void mfLast() override;
    void mfNext() override;
    void mfPrev() override;
    int32_t mfGetEntry() const override;
    bool mfIsOver() const override;
    CObject* mfGetObject() const override;
    void mfRemove(BOOL del) override;
    void mfAddAfter(CObject* object) override;
    // Keeps the position on the same item.
    void mfAddBefore(CObject* object) override;
    // An iterator that was over stays over.
    void mfAddTail(CObject* object) override;
    void mfSet(CObject* object, BOOL del) override;
    std::unique_ptr<MCObjectIterator> mfClone() const override;
    void mfSetOver() override { m_nIndex = -1; }

private:
    CObArray* m_pArray;
    int32_t m_nIndex = -1;
};
