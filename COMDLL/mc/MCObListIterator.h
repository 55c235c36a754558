// The walk over an object list by list position; no position is an iterator that is over.
#pragma once

#include "COMDLL/mc/MCObjectIterator.h"
#include "platform/mfc/CObList.h"

class MCObListIterator : public MCObjectIterator
{
public:
    // At the head.
    explicit MCObListIterator(CObList* list);

    void mfTop() override;
    void mfLast() override;
    void mfNext() override;
    void mfPrev() override;
    int32_t mfGetEntry() const override;
    bool mfIsOver() const override { return m_position == nullptr; }
    CObject* mfGetObject() const override;
    void mfRemove(BOOL del) override;
    void mfAddAfter(CObject* object) override;
    void mfAddBefore(CObject* object) override;
    void mfAddTail(CObject* object) override;
    void mfSet(CObject* object, BOOL del) override;
    std::unique_ptr<MCObjectIterator> mfClone() const override;
    void mfSetOver() override { m_position = nullptr; }

private:
    CObList* m_pList;
    POSITION m_position = nullptr;
};
