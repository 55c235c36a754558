// Waits for a set of worker threads, as the store's parallel jobs do after starting them.
#pragma once

class MCObCollection;

// Returns once every CWinThread of the collection has ended (items of other kinds are passed over);
// without a time-out, in collection order. An empty or null collection returns at once.
void MfWaitForMultipleThread(MCObCollection* threads);
