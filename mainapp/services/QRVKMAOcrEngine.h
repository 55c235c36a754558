// The text recognition engine as the main program reaches it: a library of the family installed
// separately ("libQRVKIOCR.so" in the program folder), loaded at run time on first use, so a
// program without it runs and only its recognition commands are missing. An engine that cannot be
// had (no library, no language data) is told to the user once, and the commands that need it are
// disabled from then on.
#pragma once

#include "platform/mfc/CString.h"

#include <QByteArray>

#include <memory>

class QLibrary;
class QWidget;
struct QRVKIOCRSession;

class QRVKMAOcrEngine
{
public:
    ~QRVKMAOcrEngine();
    QRVKMAOcrEngine(const QRVKMAOcrEngine&) = delete;
    QRVKMAOcrEngine& operator=(const QRVKMAOcrEngine&) = delete;

    // The options the program always asks for.
    static constexpr unsigned long kOptions = 0x3FFF;

    // An engine for English (flag 1) or Japanese (flag 0); null when none can be had.
    static std::unique_ptr<QRVKMAOcrEngine> MfGetOCREngine(QWidget* owner, unsigned flag);
    // An engine for the other languages: those of "env/Enviroment of OCR/OtherLanguage".
    static std::unique_ptr<QRVKMAOcrEngine> MfGetOCREngine(QWidget* owner);
    // The form "env/Enviroment of OCR/Language" chooses: "ENG" English, "JPN" Japanese, any other
    // value the other languages.
    static std::unique_ptr<QRVKMAOcrEngine> MfGetOCREngineBySetting(QWidget* owner);
    // The Tesseract languages the setting stands for.
    static CString MfGetLanguagesBySetting();
    // False once an engine for the languages of the setting could not be had in this run.
    static bool MfIsUsable();

    // Recognises a packed bitmap into resultFile (append not 0: at its end). Non-zero on success;
    // a failure always leaves a text in mfGetErrorString.
    int mfDoOCR(const QByteArray& dib, const char* resultFile, unsigned long options, int append);
    CString mfGetErrorString() const { return m_strError; }
    // Ends this use of the engine; later calls fail.
    void mfTerminate();

    // The engine library when it is installed, loads and fits, else null; loaded once.
    static QLibrary* MfGetEngineLibrary();
    // Closes the engine at the program's end: calls the library's own close and unloads it.
    // Nothing when it was never loaded.
    static void MfIOCRClose();
    static bool MfIsLoaded();
    // Forgets which languages failed and that the user was told (tests start each case afresh).
    static void MfResetFailures();

private:
    explicit QRVKMAOcrEngine(QRVKIOCRSession* session) : m_pSession(session) {}
    static std::unique_ptr<QRVKMAOcrEngine> MfOpen(QWidget* owner, const CString& languages);

    QRVKIOCRSession* m_pSession;
    CString m_strError;
};
