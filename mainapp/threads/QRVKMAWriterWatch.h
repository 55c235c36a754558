// Who still holds the files of the intake folder open, as the kernel's change events of the folder
// tell it: every open and close there, by any process of any user of this machine, is an event, also
// where a lease cannot be asked for (a writer of another user). Events of writers on other machines
// never come (network file systems), and a file that was there before the watch began has an unknown
// past: for those the answer is Unknown.
#pragma once

#include "platform/mfc/CString.h"

#include <string>
#include <unordered_map>

class QRVKMAWriterWatch
{
public:
    enum class State
    {
        Unknown,     // the watch did not see the file's whole life
        Open,        // some process holds it open
        WrittenHere, // written in the folder and closed by every process that opened it
        Published,   // renamed into its name from another name of the folder, closed by all
    };

    // Starts watching folder; without the kernel's help (no watch could be made) every answer is
    // Unknown.
    explicit QRVKMAWriterWatch(const CString& folder);
    ~QRVKMAWriterWatch();
    QRVKMAWriterWatch(const QRVKMAWriterWatch&) = delete;
    QRVKMAWriterWatch& operator=(const QRVKMAWriterWatch&) = delete;

    // Reads the events that have come, then answers for the file name of the folder.
    State mfState(const std::string& name);

private:
    struct Life
    {
        int opens = 0;
        bool published = false;
    };

    void mfCatchUp();

    int m_fd = -1;
    std::unordered_map<std::string, Life> m_lives;
};
