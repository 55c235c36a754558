/*
 * Holds the installed factory in a function-local static, built on first use; until one is
 * installed, making a worker gives null.
 */
#include "mainapp/frame/QRVKMAFrameWorker.h"

namespace {

QRVKMAFrameWorkerFactory& intakeFactory()
{
    static QRVKMAFrameWorkerFactory factory;
    return factory;
}

} // namespace

void MfSetIntakeWorkerFactory(QRVKMAFrameWorkerFactory factory)
{
    intakeFactory() = std::move(factory);
}

std::unique_ptr<QRVKMAFrameWorker> MfMakeIntakeWorker(QWidget* frame)
{
    return intakeFactory() ? intakeFactory()(frame) : nullptr;
}
