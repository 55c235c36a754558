// The holder of one directory-space reference: taking or copying a pointer adds a reference, and
// letting it go releases one, so the last holder's end deletes the space with its lock files.
#pragma once

#include "store/QRVKDIDirSpace.h"

#include <utility>

class QRVKDIDirSpacePtr
{
public:
    QRVKDIDirSpacePtr() = default;
    QRVKDIDirSpacePtr(QRVKDIDirSpace* space) : m_pSpace(space) { addRef(); }
    QRVKDIDirSpacePtr(const QRVKDIDirSpacePtr& other) : m_pSpace(other.m_pSpace) { addRef(); }
    QRVKDIDirSpacePtr(QRVKDIDirSpacePtr&& other) noexcept : m_pSpace(std::exchange(other.m_pSpace, nullptr))
    {
    }
    ~QRVKDIDirSpacePtr() { release(); }

    QRVKDIDirSpacePtr& operator=(QRVKDIDirSpace* space)
    {
        // The new reference before the old one goes, so assigning the held space keeps it.
        if (space) {
            space->mfAddRef();
        }
        release();
        m_pSpace = space;
        return *this;
    }
    QRVKDIDirSpacePtr& operator=(const QRVKDIDirSpacePtr& other) { return *this = other.m_pSpace; }
    QRVKDIDirSpacePtr& operator=(QRVKDIDirSpacePtr&& other) noexcept
    {
        if (this != &other) {
            release();
            m_pSpace = std::exchange(other.m_pSpace, nullptr);
        }
        return *this;
    }

    QRVKDIDirSpace* get() const { return m_pSpace; }
    operator QRVKDIDirSpace*() const { return m_pSpace; }
    QRVKDIDirSpace* operator->() const { return m_pSpace; }
    QRVKDIDirSpace& operator*() const { return *m_pSpace; }
    void reset() { *this = nullptr; }

private:
    void addRef()
    {
        if (m_pSpace) {
            m_pSpace->mfAddRef();
        }
    }
    void release()
    {
        if (m_pSpace) {
            std::exchange(m_pSpace, nullptr)->mfRelease();
        }
    }

    QRVKDIDirSpace* m_pSpace = nullptr;
};
