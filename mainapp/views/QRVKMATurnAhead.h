// Image files turned ahead of the folder window's rotation by a few worker threads, so that the
// window's thread only puts each turned file in place, in order, between two steps of its progress
// dialog. A worker reads its file, writes the turned file into a synced temporary file beside it
// and, when the turned page in memory is what the written file will read back, makes its
// thumbnail; no document file or database changes here. Twice as many files as there are cores
// are held ahead, as many turned at once as there are cores: the others wait for their syncs. The
// files replaced are closed on a thread of their own.
#pragma once

#include "COMDLL/MCMemory.h"
#include "platform/mfc/CString.h"
#include "platform/win/ReplacingFile.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

class QRVKMATurnAhead
{
public:
    // A file held open: a file renamed over keeps its blocks until its last descriptor goes, and
    // freeing them (trimming them, on a file system mounted with discard) costs more than the
    // rename. None when the file cannot be opened.
    class HeldFile
    {
    public:
        HeldFile() = default;
        explicit HeldFile(const CString& path);
        ~HeldFile();
        HeldFile(HeldFile&& other) noexcept;
        HeldFile& operator=(HeldFile&& other) noexcept;

    private:
        int m_fd = -1;
    };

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
        // The file as it was, for mfLetGo once the turned one is in its place.
        HeldFile old;
    };

    // Workers start on the first jobs at once.
    explicit QRVKMATurnAhead(std::vector<Job> jobs);
    // Waits for the files still being turned; what they made is dropped.
    ~QRVKMATurnAhead();
    QRVKMATurnAhead(const QRVKMATurnAhead&) = delete;
    QRVKMATurnAhead& operator=(const QRVKMATurnAhead&) = delete;

    // The next job's turned file, in job order, waiting for its worker; raises what turning it
    // raised (the toolkit's MCException_UserError for a file that cannot be read or written).
    Turned mfTakeNext();
    // Closes a replaced file on a thread of its own, away from the caller's (started with the
    // first one).
    void mfLetGo(HeldFile old);

private:
    // What one worker does for a job.
    Turned turn(const Job& job);
    void fill();
    void closeLetGo();

    const std::vector<Job> m_jobs;
    size_t m_next = 0;
    size_t m_window = 0;
    std::deque<std::future<Turned>> m_ahead;
    std::counting_semaphore<> m_cpu;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<HeldFile> m_letGo;
    bool m_ending = false;
    std::thread m_closer;
};
