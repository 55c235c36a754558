// The bytes of a document's pages fetched ahead of the PDF writer by a few worker threads, at most
// a window of pages at a time, so sources that read and check their files run beside the writing
// and memory holds a few pages, never the document.
//
// The pages are read into a small pool of buffers that the writer hands back once a page is written:
// a fresh buffer for every page would cost its first touch of each memory page, and freeing it on
// the writer's thread, away from the worker's that made it, interrupts every core the process runs
// on while the memory goes back to the system.
#pragma once

#include "platform/pdfkit/PdfDocument.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PdfPagePrefetch
{
public:
    // sources: one entry per page, null for pages without a source. Workers start at once.
    explicit PdfPagePrefetch(const std::vector<std::shared_ptr<PdfPageData>>& sources);
    // Stops the workers and waits for the pages they are reading.
    ~PdfPagePrefetch();
    PdfPagePrefetch(const PdfPagePrefetch&) = delete;
    PdfPagePrefetch& operator=(const PdfPagePrefetch&) = delete;

    // The bytes of page index, waiting for a worker or reading them here when none has begun; raises
    // what the source raised.
    QByteArray Take(int32_t index);
    // Gives a buffer from Take back for the pages still to be read.
    void Recycle(QByteArray bytes);

private:
    struct Fetched
    {
        bool done = false;
        QByteArray bytes;
        std::exception_ptr error;
    };

    void work();
    // A buffer from the pool (an empty one when the pool is empty); m_lock is held.
    QByteArray spareBuffer();

    const std::vector<std::shared_ptr<PdfPageData>>& m_sources;
    std::vector<int32_t> m_order; // pages with a source, in page order
    std::vector<bool> m_claimed;  // by page
    size_t m_next = 0;            // position in m_order
    size_t m_window = 0;
    bool m_stop = false;
    std::map<int32_t, Fetched> m_fetched; // claimed by a worker and not yet taken
    std::vector<QByteArray> m_spare;      // written pages' buffers, to be read into again
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};
