#include "COMDLL/MfWaitForMultipleThread.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/win/CWinThread.h"

void MfWaitForMultipleThread(MCObCollection* threads)
{
    if (!threads) {
        return;
    }
    // Waiting on each in turn ends when the last has ended, however many there are: the batches of
    // 64 handles that a wait on several objects was limited to have no counterpart here.
    for (MCObIterator it(threads); !it.mfIsOver(); it.mfNext()) {
        if (auto* thread = dynamic_cast<CWinThread*>(it.mfGetObject())) {
            thread->WaitForEnd();
        }
    }
}
