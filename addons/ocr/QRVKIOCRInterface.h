// The text recognition engine's door, as the main program loads it at run time: plain C functions
// with fixed names, so that a program without the library runs and one built apart still fits.
// The engine library includes this header to define them; the main program only to know their
// types. Raise kQRVKIOCRInterfaceVersion whenever a signature or a promise here changes: a loader
// refuses a library of another version rather than call it wrongly.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One use of the engine: obtained, used for any number of pictures, terminated.
struct QRVKIOCRSession;

inline constexpr int32_t kQRVKIOCRInterfaceVersion = 1;

// The version of this interface the library was built with.
using QRVKIOCRInterfaceVersionFn = int32_t (*)();
// A session reading the languages named (Tesseract's names joined by "+", as "eng+jpn"). Null when
// the engine cannot start, with the reason in error (cut to errorSize bytes, always terminated).
using QRVKIOCRGetEngineFn = QRVKIOCRSession* (*)(const char* languages, char* error, size_t errorSize);
// Recognises a packed device-independent bitmap (information header, colour table, rows) of
// dibSize bytes and writes the text as UTF-8 lines into resultFile, anew or (append not 0) at its
// end. Non-zero on success; on failure the session's error text says why and is never empty, and
// the file holds whatever it held before (a new file is left empty).
using QRVKIOCRDoOcrFn = int32_t (*)(QRVKIOCRSession* session, const void* dib, size_t dibSize,
                                    const char* resultFile, uint32_t options, int32_t append);
// The text of the session's last failure, "" when the last call succeeded; valid until the next
// call with that session.
using QRVKIOCRGetErrorStringFn = const char* (*)(QRVKIOCRSession* session);
// Ends the session and frees it; null is ignored.
using QRVKIOCRTerminateFn = void (*)(QRVKIOCRSession* session);
// Closes the engine before the library is unloaded; every session must have ended.
using QRVKIOCRCloseFn = void (*)();

inline constexpr const char* kQRVKIOCRInterfaceVersionName = "QRVKIOCREngine_MfInterfaceVersion";
inline constexpr const char* kQRVKIOCRGetEngineName = "QRVKIOCREngine_MfGetOCREngine";
inline constexpr const char* kQRVKIOCRDoOcrName = "QRVKIOCREngine_mfDoOCR";
inline constexpr const char* kQRVKIOCRGetErrorStringName = "QRVKIOCREngine_mfGetErrorString";
inline constexpr const char* kQRVKIOCRTerminateName = "QRVKIOCREngine_mfTerminate";
inline constexpr const char* kQRVKIOCRCloseName = "QRVKIOCREngine_MfIOCRClose";
}
