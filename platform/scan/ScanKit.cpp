/*
 * Picks a scanner and runs a whole acquisition: Acquire opens the device, lets the options dialog
 * set it, then polls a ScanJob and turns its events into page and wait callbacks. The chosen name
 * is kept between calls, shared by the whole process behind a lock. The feeder test and the
 * resolutions are read from the device before the job starts, because from then on only the worker
 * may call into it.
 */
#include "platform/scan/ScanKit.h"

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/scan/SaneApi.h"
#include "platform/scan/ScanCodes.h"
#include "platform/scan/ScanDevice.h"
#include "platform/scan/ScanJob.h"
#include "platform/scan/ScanOptionsDialog.h"
#include "platform/scan/ScanSourceDialog.h"

#include <QDialog>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

std::string& chosenSource()
{
    static std::string name;
    return name;
}

bool contains(std::string text, const char* word)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII letters.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find(word) != std::string::npos;
}

// SANE names no feeder flag; feeders are told by their source names ("ADF", "Automatic Document
// Feeder", "ADF Duplex").
bool isFeeder(const ScanDevice& device)
{
    const std::optional<std::string> source = device.Value("source");
    return source && (contains(*source, "adf") || contains(*source, "feeder") || contains(*source, "duplex"));
}

int32_t resolutionOf(const ScanDevice& device, const char* name)
{
    std::optional<double> value = device.Number(name);
    if (!value) {
        value = device.Number("resolution");
    }
    // The upper bound keeps the rounded value inside int32_t. 299.6 becomes 300; a missing,
    // negative or huge value becomes 0.
    return value && *value > 0 && *value < 1e6 ? static_cast<int32_t>(std::lround(*value)) : 0;
}

} // namespace

bool ScanKit::IsAvailable()
{
    return SaneApi::Get() != nullptr;
}

std::string ScanKit::SourceName()
{
    {
        const std::lock_guard lock(sourceLock());
        if (!chosenSource().empty()) {
            // The return value is copied while the lock is still held, so a concurrent
            // SetSourceName cannot change it halfway.
            return chosenSource();
        }
    }
    const char* fallback = std::getenv("SANE_DEFAULT_DEVICE");
    return fallback ? fallback : "";
}

void ScanKit::SetSourceName(const std::string& name)
{
    const std::lock_guard lock(sourceLock());
    chosenSource() = name;
}

int32_t ScanKit::SelectSource(QWidget* parent)
{
    if (!IsAvailable()) {
        return ERROR_SCAN_NO_MANAGER;
    }
    ScanSourceDialog dialog(SourceName(), parent);
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen().empty()) {
        return ERROR_SCAN_CANCELLED;
    }
    SetSourceName(dialog.Chosen());
    return SUCCESS;
}

int32_t ScanKit::Acquire(QWidget* parent, const PageCallback& onPage, const WaitCallback& onWait)
{
    if (!IsAvailable()) {
        return ERROR_SCAN_NO_MANAGER;
    }
    ScanDevice device;
    const int32_t opened = device.Open(SourceName());
    if (opened < 1) {
        return opened;
    }
    {
        ScanOptionsDialog options(device, parent);
        if (options.exec() != QDialog::Accepted) {
            return ERROR_SCAN_CANCELLED;
        }
        if (options.Result() < 1) {
            return options.Result();
        }
    }
    // Declared after the device and so destroyed before it: the worker is joined before the device
    // goes away, also when a callback throws.
    ScanJob job(device, isFeeder(device), resolutionOf(device, "x-resolution"),
                resolutionOf(device, "y-resolution"));
    int32_t pages = 0;
    bool cancelled = false;
    bool stopped = false;
    int32_t answer = SUCCESS;
    for (;;) {
        struct_LEAD_Bitmap page;
        int32_t finished = SUCCESS;
        const ScanJob::Event event = job.Wait(100, page, finished);
        if (event == ScanJob::Event::Finished) {
            // The reason known here goes before the job's own result: after a page callback
            // answers -5, the job finishes with SUCCESS and the caller gets -5.
            return cancelled ? ERROR_SCAN_CANCELLED : stopped ? answer : finished;
        }
        if (event == ScanJob::Event::Page) {
            ++pages;
            answer = onPage ? onPage(page) : SUCCESS;
            if (answer == SUCCESS) {
                job.Next();
            } else {
                stopped = true;
                job.Stop();
            }
        }
        if (!cancelled && !stopped && onWait && onWait(pages + 1, job.Percent())) {
            cancelled = true;
            job.Cancel();
        }
    }
}
