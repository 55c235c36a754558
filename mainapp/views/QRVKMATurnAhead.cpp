#include "mainapp/views/QRVKMATurnAhead.h"

#include "imaging/QRVKIMImage.h"
#include "store/QRVKDI_T_Blob.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QThread>

#include <algorithm>
#include <stdexcept>

QRVKMATurnAhead::QRVKMATurnAhead(std::vector<Job> jobs)
    : m_jobs(std::move(jobs)), m_window(static_cast<size_t>(std::max(2, QThread::idealThreadCount())))
{
    fill();
}

QRVKMATurnAhead::~QRVKMATurnAhead()
{
    // Nothing more starts; each future waits for its worker as it goes.
    m_next = m_jobs.size();
    m_ahead.clear();
}

void QRVKMATurnAhead::fill()
{
    while (m_ahead.size() < m_window && m_next < m_jobs.size()) {
        const Job* job = &m_jobs[m_next++];
        m_ahead.push_back(std::async(std::launch::async, [job] { return MfTurn(*job); }));
    }
}

QRVKMATurnAhead::Turned QRVKMATurnAhead::mfTakeNext()
{
    if (m_ahead.empty()) {
        throw std::logic_error("no turned file is left to take");
    }
    std::future<Turned> next = std::move(m_ahead.front());
    m_ahead.pop_front();
    // The next worker starts before this one is waited for.
    fill();
    return next.get();
}

QRVKMATurnAhead::Turned QRVKMATurnAhead::MfTurn(const Job& job)
{
    Turned turned;
    QRVKIMImage first;
    turned.file = QRVKIMImage::MfWriteReplacement(
        job.path, QRVKIMImage::MfRotateFileData(job.path, job.angle, job.thumbnailSide > 0 ? &first : nullptr));
    if (first.mfIsLoaded()) {
        try {
            auto block = std::make_unique<MCBigMemory>(QRVKDI_T_Blob::kBlobHeap);
            QRVKCTCreateThumbnailThread::MfCreateThumbnailOfPage(first, job.thumbnailSide, job.path, *block);
            turned.thumbnail = std::move(block);
        } catch (...) {
            // The turn itself went well: the thumbnail is made from the file then, as for any file.
        }
    }
    return turned;
}
