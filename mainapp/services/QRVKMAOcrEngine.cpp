/*
 * Loads the text recognition library on first need, opens sessions in it and runs pages through
 * them. Opening goes from the setting to a language string, then to MfOpen, which loads the
 * library if necessary and asks it for a session. The loaded library and the record of failed
 * languages are shared by all engine objects, without a lock. Sessions have to end before
 * MfIOCRClose unloads the library, since their calls go through its function pointers.
 */
#include "mainapp/services/QRVKMAOcrEngine.h"

#include "addons/ocr/QRVKIOCRInterface.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMASettings.h"
#include "platform/win/ProgramFolder.h"
#include "settings/QRVKEVKeys.h"

#include <QFile>
#include <QLibrary>

#include <set>
#include <string>

namespace {

constexpr const char* kLibraryName = "libQRVKIOCR.so";

// The library and its functions, resolved once.
struct EngineLibrary
{
    // Doubles as the "loaded" mark: the function pointers may be called only while this is set.
    std::unique_ptr<QLibrary> library;
    QRVKIOCRGetEngineFn getEngine = nullptr;
    QRVKIOCRDoOcrFn doOcr = nullptr;
    QRVKIOCRGetErrorStringFn errorString = nullptr;
    QRVKIOCRTerminateFn terminate = nullptr;
    QRVKIOCRCloseFn close = nullptr;
    // Why the library is not there; "" while it was not asked for or is loaded.
    CString failure;
};

EngineLibrary& engine()
{
    static EngineLibrary state;
    return state;
}

// The languages an engine could not be had for in this run, and whether the user was told.
struct Failures
{
    // Holds the exact language strings passed to MfOpen, such as "eng+jpn"; MfIsUsable looks for
    // the same spelling.
    std::set<std::string> languages;
    bool told = false;
};

Failures& failures()
{
    static Failures state;
    return state;
}

template <class Fn> Fn resolve(QLibrary& library, const char* name)
{
    // A name the library lacks gives null. The cast cannot check the signature, which is why
    // load() compares the interface version.
    return reinterpret_cast<Fn>(library.resolve(name));
}

// Loads the library and takes its door; the reason in state.failure when that fails.
bool load(EngineLibrary& state)
{
    const QString path = MfGetProgramFolder().ToQString() + QString::fromLatin1(kLibraryName);
    // Tested apart from loading so that a missing library gets its own message instead of the
    // loader's.
    if (!QFile::exists(path)) {
        state.failure.Format("The text recognition engine (%s) is not installed in %s.", kLibraryName,
                             MfGetProgramFolder().GetString());
        return false;
    }
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        state.failure = CString::FromQString("The text recognition engine could not be loaded: " +
                                             library->errorString());
        return false;
    }
    // Kept local, as the version is needed just for the test below.
    const auto version = resolve<QRVKIOCRInterfaceVersionFn>(*library, kQRVKIOCRInterfaceVersionName);
    state.getEngine = resolve<QRVKIOCRGetEngineFn>(*library, kQRVKIOCRGetEngineName);
    state.doOcr = resolve<QRVKIOCRDoOcrFn>(*library, kQRVKIOCRDoOcrName);
    state.errorString = resolve<QRVKIOCRGetErrorStringFn>(*library, kQRVKIOCRGetErrorStringName);
    state.terminate = resolve<QRVKIOCRTerminateFn>(*library, kQRVKIOCRTerminateName);
    state.close = resolve<QRVKIOCRCloseFn>(*library, kQRVKIOCRCloseName);
    // The version function is tested for null before it is called. One missing function is enough
    // to refuse the library, so later calls need no null tests of their own.
    if (!version || version() != kQRVKIOCRInterfaceVersion || !state.getEngine || !state.doOcr ||
        !state.errorString || !state.terminate || !state.close) {
        state.failure.Format("The text recognition engine %s does not fit this program (another version).",
                             path.toUtf8().constData());
        library->unload();
        // The pointers lead into code that was just unloaded, so all are cleared. The failure text
        // is copied into the new value before the assignment, and so survives for the message.
        state = EngineLibrary{{}, nullptr, nullptr, nullptr, nullptr, nullptr, state.failure};
        return false;
    }
    // Set last, when every function is known to be there.
    state.library = std::move(library);
    state.failure = CString();
    return true;
}

} // namespace

QRVKMAOcrEngine::~QRVKMAOcrEngine()
{
    mfTerminate();
}

QLibrary* QRVKMAOcrEngine::MfGetEngineLibrary()
{
    EngineLibrary& state = engine();
    // A failed load is not remembered as final: the next call tries again, so a library installed
    // meanwhile is found.
    if (!state.library && !load(state)) {
        return nullptr;
    }
    return state.library.get();
}

std::unique_ptr<QRVKMAOcrEngine> QRVKMAOcrEngine::MfOpen(QWidget*, const CString& languages)
{
    Failures& failed = failures();
    CString why;
    QRVKIOCRSession* session = nullptr;
    // There are two ways to fail, and each has its own reason: the library is not there, or it is
    // there but gives no session for these languages.
    if (MfGetEngineLibrary()) {
        char error[1024] = {};
        session = engine().getEngine(languages.GetString(), error, sizeof error);
        why = error;
    } else {
        why = engine().failure;
    }
    if (session) {
        return std::unique_ptr<QRVKMAOcrEngine>(new QRVKMAOcrEngine(session));
    }
    // Every failure is recorded, but the box below comes once, so a run over many pages does not
    // show it for each one. MfResetFailures makes it possible again.
    failed.languages.insert(languages.GetString());
    if (!failed.told) {
        failed.told = true;
        CString text = "Text recognition is not available: " + why;
        MfMessageBox(0, text, MB_OK | MB_ICONINFORMATION);
    }
    return nullptr;
}

std::unique_ptr<QRVKMAOcrEngine> QRVKMAOcrEngine::MfGetOCREngine(QWidget* owner, unsigned flag)
{
    // Only 1 selects English; any other flag gives Japanese.
    return MfOpen(owner, flag == 1 ? "eng" : "jpn");
}

std::unique_ptr<QRVKMAOcrEngine> QRVKMAOcrEngine::MfGetOCREngine(QWidget* owner)
{
    return MfOpen(owner, MfReadEnvSetting(QRVKEVKey::OCROtherLanguage, "eng+jpn").Trim());
}

std::unique_ptr<QRVKMAOcrEngine> QRVKMAOcrEngine::MfGetOCREngineBySetting(QWidget* owner)
{
    // "ENG" goes on as flag 1 and becomes "eng", "JPN" as flag 0 and becomes "jpn"; any other
    // value uses the languages of the OCROtherLanguage setting.
    const CString language = MfReadEnvSetting(QRVKEVKey::OCRLanguage, "ENG");
    if (language == "ENG") {
        return MfGetOCREngine(owner, 1);
    }
    if (language == "JPN") {
        return MfGetOCREngine(owner, 0);
    }
    return MfGetOCREngine(owner);
}

CString QRVKMAOcrEngine::MfGetLanguagesBySetting()
{
    // Must give the same string that MfGetOCREngineBySetting would open with, or MfIsUsable would
    // look up a language that was never recorded.
    const CString language = MfReadEnvSetting(QRVKEVKey::OCRLanguage, "ENG");
    if (language == "ENG") {
        return "eng";
    }
    if (language == "JPN") {
        return "jpn";
    }
    return MfReadEnvSetting(QRVKEVKey::OCROtherLanguage, "eng+jpn").Trim();
}

bool QRVKMAOcrEngine::MfIsUsable()
{
    // Loads nothing and only looks at past failures, so it is true until an attempt with the
    // current languages has failed.
    return failures().languages.count(MfGetLanguagesBySetting().GetString()) == 0;
}

int QRVKMAOcrEngine::mfDoOCR(const QByteArray& dib, const char* resultFile, unsigned long options, int append)
{
    // After mfTerminate the object remains but has no session, and a page is then refused with a
    // text instead of reaching the library.
    if (!m_pSession) {
        m_strError = "Text recognition has ended.";
        return 0;
    }
    const int32_t ok = engine().doOcr(m_pSession, dib.constData(), static_cast<size_t>(dib.size()),
                                      resultFile, static_cast<uint32_t>(options), append);
    // Fetched after a success as well, so the text always belongs to the latest page and no older
    // error stays behind.
    m_strError = engine().errorString(m_pSession);
    // Gives the caller a reason even when the library reports a failure without words.
    if (!ok && m_strError.IsEmpty()) {
        m_strError = "The page could not be recognised.";
    }
    return ok ? 1 : 0;
}

void QRVKMAOcrEngine::mfTerminate()
{
    // Clearing the pointer makes a second call harmless, which the destructor relies on after an
    // explicit mfTerminate.
    if (m_pSession) {
        engine().terminate(m_pSession);
        m_pSession = nullptr;
    }
}

void QRVKMAOcrEngine::MfIOCRClose()
{
    EngineLibrary& state = engine();
    if (!state.library) {
        return;
    }
    // The library's own close has to run while its code is still loaded. Resetting the state
    // afterwards drops the dead pointers and lets the next MfOpen load the library afresh.
    state.close();
    state.library->unload();
    state = EngineLibrary{};
}

bool QRVKMAOcrEngine::MfIsLoaded()
{
    // Unlike MfGetEngineLibrary, this does not start a load.
    return engine().library != nullptr;
}

void QRVKMAOcrEngine::MfResetFailures()
{
    // Forgets both the failed languages and that the user was told, so the next failure shows its
    // box again.
    failures() = Failures{};
}
