// The text recognition engine as the main program reaches it: a library of the family installed
// separately ("libQRVKIOCR.so" in the program folder), loaded at run time on first use, so a
// program without it runs and only its recognition commands are missing.
#pragma once

class QLibrary;

class QRVKMAOcrEngine
{
public:
    // The engine library when it is installed and loads, else null; loaded once.
    static QLibrary* MfGetEngineLibrary();
    // Closes the engine at the program's end: calls the library's own close and unloads it.
    // Nothing when it was never loaded.
    static void MfIOCRClose();
    static bool MfIsLoaded();
};
