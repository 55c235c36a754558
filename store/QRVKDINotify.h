// In-process change notification. Windows, bars, views and dialogs derive from QRVKDINotify and
// override its handlers; a broadcast calls the matching handler of every registered notifier, in
// registration order, synchronously on the broadcasting thread, with the broadcaster's id and the
// calling thread's serial, so that a receiver can tell its own broadcasts.
//
// The registry and every walk of it are guarded by one process-wide lock that the same thread may
// take again, so a handler may broadcast in turn. Handlers run with that lock held: they should do
// little (post to their own window) and must never wait for another thread that may broadcast.
//
// A registered notifier is reached by broadcasts of other threads for as long as it is in the
// registry, so it must be in it only while the whole object lives: a notifier is made as
// QRVKDINotifyOf<Class>, which registers once Class is built and unregisters before anything of it
// is destroyed (a registration in the base's constructor and destructor would let a broadcast
// into an object whose derived class is still being built or already destroyed).
#pragma once

#include "platform/mfc/MfcTypes.h"
#include "platform/win/WindowHandles.h"

#include <memory>
#include <utility>

class MCObCollection;
class QRVKDIDirSpacePtr;
class QRVKDINotifyHANDLE;
class QRVKDI_T_File;

class QRVKDINotify
{
public:
    // senderOnly 0: the notifier takes the next id (1.0, 2.0, ... in order of construction, never
    // reused) and can be registered (QRVKDINotifyOf does it). Otherwise its id is -1.0 and it only
    // broadcasts.
    explicit QRVKDINotify(int senderOnly = 0);
    // Unregisters a notifier that is still registered; that is late (its derived class has gone) and
    // is reported as a warning.
    virtual ~QRVKDINotify();
    QRVKDINotify(const QRVKDINotify&) = delete;
    QRVKDINotify& operator=(const QRVKDINotify&) = delete;

    // The handlers; the base ones do nothing. Collections, texts and records handed to them are
    // valid during the call only.
    virtual void mfOnNotifyDBUpdate(double senderId, DWORD threadId, MCObCollection* buckets);
    virtual void mfOnNotifyCreateBackgroundThumbnail(double senderId, DWORD threadId, WORD dirSpace,
                                                     double fileKey);
    virtual void mfOnNotifyMessage(double senderId, DWORD threadId, DWORD code, const char* text);
    virtual void mfOnNotifyRefreshWindow(double senderId, DWORD threadId);
    virtual void mfOnNotifyChangeCurrentFile(double senderId, DWORD threadId, QRVKDI_T_File* file);
    // 0 stops the broadcast; the base gives 1.
    virtual int mfOnNotifySaveOLEFile(double senderId, DWORD threadId);
    // For subclasses with a window; no broadcast uses it. The base has none (0).
    virtual HWND mfGetSafeHwnd();

    double mfGetNotifyId() const { return m_dblNotifyId; }

    // A copy of the buckets (made once, deep) to every mfOnNotifyDBUpdate; the copy is deleted after
    // the walk, also when a handler throws. Nothing for none or a collection without members (three
    // empty buckets are broadcast).
    void mfDoDBUpdate(MCObCollection* buckets);
    // The same with the current buckets of the space's connection on this thread.
    void mfDoDBUpdate(QRVKDIDirSpacePtr& space);
    // Buckets that nobody else holds (an operation's own, gathered from its commits) go to the
    // handlers as they are, with no copy, and are deleted after the walk.
    void mfDoDBUpdate(std::unique_ptr<MCObCollection> buckets);
    // notifyId (the notifier the broadcaster works for) is not passed on: every handler gets the
    // broadcaster's own id.
    void mfDoCreateBackgroundThumbnail(double notifyId, WORD dirSpace, double fileKey);
    // Each handler gets a copy of text of its own (null stays null).
    void mfDoMessage(double notifyId, DWORD code, const char* text);
    void mfDoRefreshWindow();
    // The record itself, no copy.
    void mfDoChangeCurrentFile(QRVKDI_T_File* file);
    // Asks the notifiers in turn until one gives 0, then gives 0; 1 when none did (or none is
    // registered).
    int mfDoSaveOLEFile();

    // Whether the notifier is in the registry now.
    bool mfIsRegisteredNotify() const;

protected:
    // Appends the notifier to the registry; nothing for a sender-only or registered one. Call only
    // when the whole object is built.
    void mfRegisterNotify();
    // Takes the notifier out of the registry, waiting for a broadcast of another thread that is
    // walking it; at once when it is this thread's own (a handler's) broadcast. Idempotent.
    void mfUnregisterNotify();

private:
    // Runs call on each registered notifier in order, under the notifier lock, until it gives
    // false.
    template <class Call> static void MfWalk(Call&& call);

    double m_dblNotifyId;
    // Guarded by the notifier lock; null for a sender-only or unregistered notifier.
    QRVKDINotifyHANDLE* m_pHandle = nullptr;
};

// A notifier of class T as the programs make them: in the registry from the end of its
// construction to the start of its destruction.
template <class T> class QRVKDINotifyOf final : public T
{
public:
    template <class... Args> explicit QRVKDINotifyOf(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->mfRegisterNotify();
    }
    ~QRVKDINotifyOf() override { this->mfUnregisterNotify(); }
};
