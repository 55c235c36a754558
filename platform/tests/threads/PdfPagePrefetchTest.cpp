// Page sources read ahead of the PDF writer on worker threads. This program also runs under
// ThreadSanitizer (scripts/test), so what the workers and the writer share is checked there.
#include "platform/pdfkit/PdfDocument.h"
#include "platform/pdfkit/PdfPagePrefetch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace {

struct SourceBroke
{
    int page;
};

// Page bytes given when the page is written; counts how often it is asked and can refuse.
class CountedSource : public PdfPageData
{
public:
    CountedSource(std::string bytes, std::atomic<int>& asked, bool breaks)
        : m_bytes(std::move(bytes)), m_asked(asked), m_breaks(breaks)
    {
    }
    void Read(QByteArray& bytes) override
    {
        ++m_asked;
        if (m_breaks) {
            throw SourceBroke{42};
        }
        bytes.resize(static_cast<qsizetype>(m_bytes.size()));
        std::memcpy(bytes.data(), m_bytes.data(), m_bytes.size());
    }

private:
    const std::string m_bytes;
    std::atomic<int>& m_asked;
    const bool m_breaks;
};

// A Flate page of incompressible grey noise: its bytes are its own, and pages of different sizes make
// the writer's buffers shrink and grow from page to page.
PdfPageImage noisePage(int width, int height, uint32_t seed)
{
    std::string noise(static_cast<size_t>(width * height), '\0');
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    PdfPageImage page;
    page.encoding = PdfPageImage::Encoding::Flate;
    page.widthPixels = width;
    page.heightPixels = height;
    page.data = PdfDocument::Deflate(noise);
    page.mediaWidth = page.placeWidth = width;
    page.mediaHeight = page.placeHeight = height;
    return page;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PdfPagePrefetch, PageSourcesAreAskedOnceInTheirOwnPagesAndTheirFailureIsTheirs)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/out.pdf";
    constexpr int kPages = 40;
    for (const int broken : {-1, 0, 17, kPages - 1}) {
        SCOPED_TRACE(broken);
        std::vector<std::atomic<int>> asked(kPages);
        std::vector<std::string> bytesOf(kPages);
        PdfDocument pdf;
        std::vector<int> written;
        pdf.SetPageWritten([&](int32_t index) { written.push_back(index); });
        for (int i = 0; i < kPages; ++i) {
            // Each page its own width, and heights from 1 to 97 rows out of page order.
            PdfPageImage page = noisePage(10 + i, 1 + (i * 37) % 97, static_cast<uint32_t>(i));
            bytesOf[static_cast<size_t>(i)] = page.data;
            // Every third page is given with its bytes, the others by a source.
            if (i % 3 != 1) {
                page.source = std::make_shared<CountedSource>(page.data, asked[static_cast<size_t>(i)], i == broken);
                page.data.clear();
            }
            pdf.AddPage(page);
        }
        if (broken < 0) {
            QFile::remove(target);
            pdf.Save(CString::FromQString(target));
            EXPECT_EQ(QProcess::execute("qpdf", {"--check", "--", target}), 0);
            QProcess list;
            list.start("pdfimages", {"-list", target});
            ASSERT_TRUE(list.waitForFinished(60000));
            const QRegularExpression line("^\\s*(\\d+)\\s+\\d+\\s+image\\s+(\\d+)\\s+\\d+\\s",
                                          QRegularExpression::MultilineOption);
            int n = 0;
            for (auto it = line.globalMatch(QString::fromUtf8(list.readAllStandardOutput())); it.hasNext(); ++n) {
                const auto m = it.next();
                EXPECT_EQ(m.captured(1).toInt(), n + 1);
                EXPECT_EQ(m.captured(2).toInt(), 10 + n);
            }
            EXPECT_EQ(n, kPages);
            // The streams are stored as given, page after page: each page's bytes follow the last's.
            const QByteArray file = contentsOf(target);
            qsizetype at = 0;
            for (int i = 0; i < kPages; ++i) {
                const qsizetype found = file.indexOf(QByteArray::fromStdString(bytesOf[static_cast<size_t>(i)]), at);
                ASSERT_GE(found, at) << "the bytes of page " << i << " are not where they belong";
                at = found + static_cast<qsizetype>(bytesOf[static_cast<size_t>(i)].size());
            }
            std::vector<int> all(kPages);
            std::iota(all.begin(), all.end(), 0);
            EXPECT_EQ(written, all);
        } else {
            const QByteArray before = contentsOf(target);
            try {
                pdf.Save(CString::FromQString(target));
                ADD_FAILURE() << "a page whose source failed was written";
            } catch (const SourceBroke& e) {
                EXPECT_EQ(e.page, 42);
            }
            EXPECT_EQ(contentsOf(target), before);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.pdf"});
            ASSERT_FALSE(written.empty() && broken > 0);
            EXPECT_LT(written.empty() ? -1 : written.back(), broken);
        }
        for (int i = 0; i < kPages; ++i) {
            EXPECT_LE(asked[static_cast<size_t>(i)].load(), 1) << i;
            if (broken < 0 && i % 3 != 1) {
                EXPECT_EQ(asked[static_cast<size_t>(i)].load(), 1) << i;
            }
        }
    }
}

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
