// Image files turned ahead of the folder window's rotation by a few worker threads, so that the
// window's thread only puts each turned file in place, in order, between two steps of its progress
// dialog. A worker reads its file, writes the turned file into a synced temporary file beside it
// and, when the turned page in memory is what the written file will read back, makes its
// thumbnail; no document file or database changes here. At most one file per worker is held ahead.
#pragma once

#include "COMDLL/MCMemory.h"
#include "platform/mfc/CString.h"
#include "platform/win/ReplacingFile.h"

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

class QRVKMATurnAhead
{
public:
    struct Job
    {
        CString path;
        int32_t angle = 0;
        // The thumbnail's side in pixels; 0 makes none here (its file gives it later).
        int32_t thumbnailSide = 0;
    };
    struct Turned
    {
        // Put in place with QRVKIMImage::MfCommitReplacement; removed with the object otherwise.
        std::unique_ptr<ReplacingFile> file;
        // Null when none was asked for or the page could not give it.
        std::unique_ptr<MCMemory> thumbnail;
    };

    // Workers start on the first jobs at once.
    explicit QRVKMATurnAhead(std::vector<Job> jobs);
    // Waits for the files still being turned; what they made is dropped.
    ~QRVKMATurnAhead();
    QRVKMATurnAhead(const QRVKMATurnAhead&) = delete;
    QRVKMATurnAhead& operator=(const QRVKMATurnAhead&) = delete;

    // Whether a job is left to take.
    bool mfHasNext() const { return !m_ahead.empty(); }
    // The next job's turned file, in job order, waiting for its worker; raises what turning it
    // raised (the toolkit's MCException_UserError for a file that cannot be read or written).
    Turned mfTakeNext();

    // What one worker does for a job; callable on any thread.
    static Turned MfTurn(const Job& job);

private:
    void fill();

    const std::vector<Job> m_jobs;
    size_t m_next = 0;
    size_t m_window = 0;
    std::deque<std::future<Turned>> m_ahead;
};
