// The C door of QRVKIOCRInterface.h, the library's only visible symbols (QRVKIOCR.map). No exception
// crosses it.
#include "addons/ocr/QRVKIOCRInterface.h"

#include "addons/ocr/QRVKIOCREngine.h"

#include <cstring>
#include <new>
#include <string>

// Puts the C++ engine behind plain C functions that share one opaque session. Obtaining a session
// starts an engine, or copies the reason for failure into the caller's buffer. Pictures then run
// through that engine, and its error text is copied into the session after the call. Terminating
// the session frees both, so a text pointer taken from it must not be used afterwards.
struct QRVKIOCRSession
{
    std::unique_ptr<QRVKIOCREngine> engine;
    std::string error;
};

namespace {

void copyError(const std::string& text, char* error, size_t errorSize)
{
    if (!error || errorSize == 0) {
        return;
    }
    // One byte is kept for the terminator. With an errorSize of 2, a two-byte UTF-8 character
    // gives n = 1; the byte there is a continuation byte, so n drops to 0 and the caller gets an
    // empty text.
    size_t n = std::min(text.size(), errorSize - 1);
    // A cut never splits a character.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
}

} // namespace

extern "C" {

int32_t QRVKIOCREngine_MfInterfaceVersion()
{
    return kQRVKIOCRInterfaceVersion;
}

QRVKIOCRSession* QRVKIOCREngine_MfGetOCREngine(const char* languages, char* error, size_t errorSize)
{
    try {
        std::string why;
        // A null name becomes an empty one, which the engine refuses with a text.
        auto engine = QRVKIOCREngine::MfGetOCREngine(languages ? languages : "", why);
        if (!engine) {
            copyError(why, error, errorSize);
            return nullptr;
        }
        auto* session = new QRVKIOCRSession;
        session->engine = std::move(engine);
        copyError("", error, errorSize);
        return session;
    } catch (const std::bad_alloc&) {
        copyError("There is not enough memory to start text recognition.", error, errorSize);
    } catch (...) {
        copyError("Text recognition could not start.", error, errorSize);
    }
    return nullptr;
}

int32_t QRVKIOCREngine_mfDoOCR(QRVKIOCRSession* session, const void* dib, size_t dibSize,
                               const char* resultFile, uint32_t options, int32_t append)
{
    if (!session) {
        return 0;
    }
    try {
        const int32_t ok = session->engine->mfDoOCR(dib, dibSize, resultFile, options, append);
        // Copied after a success too: the engine has emptied its text by then, which clears an
        // earlier failure here.
        session->error = session->engine->mfGetErrorString();
        return ok;
    } catch (const std::bad_alloc&) {
        session->error = "There is not enough memory to recognise the picture.";
    } catch (...) {
        session->error = "The page could not be recognised.";
    }
    return 0;
}

const char* QRVKIOCREngine_mfGetErrorString(QRVKIOCRSession* session)
{
    return session ? session->error.c_str() : "";
}

void QRVKIOCREngine_mfTerminate(QRVKIOCRSession* session)
{
    delete session;
}

void QRVKIOCREngine_MfIOCRClose()
{
}
}
