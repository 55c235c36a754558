// Where the library makes its own objects: through the class-id registry, as every host does, so a
// class registered in its place serves the library too. Also the process-wide instance counters.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include <atomic>
#include <cstdint>

// New objects of the three classes with one reference each; empty when one cannot be made.
CComPtr<IQRVKSFFolder> MfNewQRVKSFFolder();
CComPtr<IQRVKSFFolderContents> MfNewQRVKSFFolderContents();
CComPtr<IQRVKSFSignal> MfNewQRVKSFSignal();

// Living instances, counted up by each constructor and down by each destructor.
struct QRVKSFInstanceCounters
{
    std::atomic<int32_t> folders{0};
    std::atomic<int32_t> contents{0};
    std::atomic<int32_t> signalObjects{0};
    std::atomic<int32_t> enumerators{0};
    std::atomic<int32_t> watchThreads{0};
};
QRVKSFInstanceCounters& MfQRVKSFCounters();
