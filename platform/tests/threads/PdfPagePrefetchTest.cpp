// Page sources read ahead of the PDF writer on worker threads. This program also runs under
// ThreadSanitizer (scripts/test), so what the workers and the writer share is checked there. The
// writer's failures are tested with the writer (PdfkitTest): a source's exception leaves through
// QPDF, which is not built for the sanitizer, and after that the sanitizer reports the writer's
// accesses under the read-ahead's lock as if no lock were held.
#include "platform/pdfkit/PdfPagePrefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A page of n bytes of value n % 251, that notes how many pages have been read and not yet taken.
class TallySource : public PdfPageData
{
public:
    TallySource(int size, std::atomic<int>& ahead, std::atomic<int>& most) : m_size(size), m_ahead(ahead), m_most(most)
    {
    }
    void Read(QByteArray& bytes) override
    {
        bytes.resize(m_size);
        std::memset(bytes.data(), m_size % 251, static_cast<size_t>(m_size));
        const int now = ++m_ahead;
        int seen = m_most.load();
        while (now > seen && !m_most.compare_exchange_weak(seen, now)) {
        }
    }

private:
    const int m_size;
    std::atomic<int>& m_ahead;
    std::atomic<int>& m_most;
};

} // namespace

TEST(PdfPagePrefetch, ASlowWriterHoldsAWindowOfPagesAndEachGetsItsOwnBytes)
{
    constexpr int kPages = 300;
    std::atomic<int> ahead{0};
    std::atomic<int> most{0};
    std::vector<std::shared_ptr<PdfPageData>> sources(kPages);
    for (int i = 0; i < kPages; ++i) {
        // Pages without a source are skipped; the sizes jump up and down between 1 byte and 64 KiB.
        if (i % 10 != 3) {
            sources[static_cast<size_t>(i)] = std::make_shared<TallySource>(1 + (i * 7919) % 65536, ahead, most);
        }
    }
    {
        PdfPagePrefetch prefetch(sources);
        for (int i = 0; i < kPages; ++i) {
            QByteArray bytes = prefetch.Take(i);
            if (!sources[static_cast<size_t>(i)]) {
                EXPECT_TRUE(bytes.isEmpty()) << i;
                continue;
            }
            --ahead;
            const int size = 1 + (i * 7919) % 65536;
            ASSERT_EQ(bytes.size(), size) << i;
            EXPECT_EQ(bytes.count(static_cast<char>(size % 251)), size) << i;
            // The writer is slower than the readers: they run ahead as far as they may.
            if (i % 50 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            prefetch.Recycle(std::move(bytes));
        }
    }
    // Two pages per worker, at most 16 workers; on any machine far fewer than the document.
    const int workers = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 2, 16));
    EXPECT_LE(most.load(), 2 * workers + 1);
    EXPECT_GE(most.load(), 2);
}
