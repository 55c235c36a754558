// The text recognition engine over Tesseract: one engine object per use, holding Tesseract started
// for its languages, so that many pages of a run pay the start once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

class QRVKIOCREngine
{
public:
    ~QRVKIOCREngine();
    QRVKIOCREngine(const QRVKIOCREngine&) = delete;
    QRVKIOCREngine& operator=(const QRVKIOCREngine&) = delete;

    // An engine for languages (Tesseract's names joined by "+"), its data from $TESSDATA_PREFIX or
    // Tesseract's own folder. Null with the reason in error when a name is not a plain language
    // name (it would name a file elsewhere) or its data is not installed.
    static std::unique_ptr<QRVKIOCREngine> MfGetOCREngine(const std::string& languages, std::string& error);

    // Recognises the packed bitmap and writes its text into resultFile (append: at its end). The
    // file is touched only once the text is there, and a failed write leaves it as it was. options
    // select nothing yet: every caller wants the whole page as text. Non-zero on success.
    int32_t mfDoOCR(const void* dib, size_t dibSize, const char* resultFile, uint32_t options,
                    int32_t append);
    // Whether Tesseract's team of 4 threads has processors to run on: at least 4 that this process
    // may run on (a team sharing fewer spins at every step while a member waits for one), and
    // beside the calling thread 3 left free by the machine's load of the last minute (an idle
    // machine of 4 processors uses the team, as the tesseract command does). Without room a page is
    // read on the calling thread alone. The Now form asks the system; where it cannot tell, no team.
    static bool MfTeamHasRoom(int allowed, int online, double load);
    static bool MfTeamHasRoomNow();

    // The last failure's text; "" after a success.
    const std::string& mfGetErrorString() const { return m_strError; }

private:
    QRVKIOCREngine();
    bool mfWriteText(const char* path, const std::string& text, bool append);

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    // The nesting levels OpenMP allows when Tesseract's threads have processors to run on.
    const int m_nTeamLevels;
    std::string m_strError;
};
