// The bytes of a document's pages fetched ahead of the PDF writer by a few worker threads, at most
// a window of pages at a time, so sources that read and check their files run beside the writing
// and memory holds a few pages, never the document.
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

private:
    struct Fetched
    {
        bool done = false;
        QByteArray bytes;
        std::exception_ptr error;
    };

    void work();

    const std::vector<std::shared_ptr<PdfPageData>>& m_sources;
    std::vector<int32_t> m_order; // pages with a source, in page order
    std::vector<bool> m_claimed;  // by page
    size_t m_next = 0;            // position in m_order
    size_t m_window = 0;
    bool m_stop = false;
    std::map<int32_t, Fetched> m_fetched; // claimed by a worker and not yet taken
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};
