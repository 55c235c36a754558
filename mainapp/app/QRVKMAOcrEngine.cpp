/*
 * Holds one library handle for the whole process, empty until a load succeeds and empty again
 * after MfIOCRClose, so a later request loads the library anew.
 */
#include "mainapp/app/QRVKMAOcrEngine.h"

#include "platform/win/ProgramFolder.h"

#include <QFile>
#include <QLibrary>

#include <memory>

namespace {

std::unique_ptr<QLibrary>& engine()
{
    static std::unique_ptr<QLibrary> library;
    return library;
}

} // namespace

QLibrary* QRVKMAOcrEngine::MfGetEngineLibrary()
{
    std::unique_ptr<QLibrary>& library = engine();
    if (!library) {
        const QString path = MfGetProgramFolder().ToQString() + QStringLiteral("libQRVKIOCR.so");
        if (!QFile::exists(path)) {
            return nullptr;
        }
        // Stored only after load() succeeds: a failed attempt leaves the handle empty, and the
        // next call tries again.
        auto loaded = std::make_unique<QLibrary>(path);
        if (!loaded->load()) {
            return nullptr;
        }
        library = std::move(loaded);
    }
    return library.get();
}

void QRVKMAOcrEngine::MfIOCRClose()
{
    std::unique_ptr<QLibrary>& library = engine();
    if (!library) {
        return;
    }
    using CloseFunction = void (*)();
    if (auto close = reinterpret_cast<CloseFunction>(library->resolve("QRVKIOCREngine_MfIOCRClose"))) {
        close();
    }
    // Unloading comes after close(), whose code lies in the library, and is explicit because
    // destroying a QLibrary does not unload it.
    library->unload();
    library.reset();
}

bool QRVKMAOcrEngine::MfIsLoaded()
{
    return engine() != nullptr;
}
