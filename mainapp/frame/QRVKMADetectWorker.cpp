/*
 * Holds the one replaceable factory for detection threads; while none is installed, or after an
 * empty one is set, making a worker gives null.
 */
#include "mainapp/frame/QRVKMADetectWorker.h"

namespace {

QRVKMADetectWorkerFactory& detectFactory()
{
    static QRVKMADetectWorkerFactory factory;
    return factory;
}

} // namespace

void MfSetDetectWorkerFactory(QRVKMADetectWorkerFactory factory)
{
    detectFactory() = std::move(factory);
}

std::unique_ptr<QRVKMADetectWorker> MfMakeDetectWorker(HWND bar, const std::vector<CString>& known)
{
    return detectFactory() ? detectFactory()(bar, known) : nullptr;
}
