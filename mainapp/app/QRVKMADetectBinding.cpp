/*
 * Adapts the detection thread, which exchanges folders as collections of string objects, to the
 * worker interface, which uses plain vectors. MfInstallDetectThread registers a factory; each
 * worker it makes holds its own thread object, built at idle priority and started only by mfStart.
 */
#include "mainapp/app/QRVKMADetectBinding.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/frame/QRVKMADetectWorker.h"
#include "mainapp/threads/QRVKMADetectMonitorThread.h"

namespace {

std::unique_ptr<MCObCollection> toCollection(const std::vector<CString>& folders)
{
    auto collection = std::make_unique<MCObCollection>();
    for (const CString& folder : folders) {
        auto* text = new MCStringObject;
        text->m_str = folder;
        collection->mfAdd(text);
    }
    return collection;
}

// The bar's view of the thread: the known folders cross as plain lists, copied both ways.
class DetectWorker : public QRVKMADetectWorker
{
public:
    // The temporary collection is destroyed once m_thread is initialized, so its pointer is good
    // only while the thread's constructor runs.
    DetectWorker(HWND bar, const std::vector<CString>& known)
        : m_thread(toCollection(known).get(), bar, THREAD_PRIORITY_IDLE)
    {
    }
    void mfStart() override { m_thread.CreateThread(); }
    void mfSetStop() override { m_thread.mfStop(); }
    std::vector<CString> mfGetKnownFolders() override
    {
        std::vector<CString> folders;
        const std::unique_ptr<MCObCollection> known = m_thread.mfGetKnownFolders();
        // A null collection gives an empty list, because known is tested before the iterator is
        // asked anything. Objects that are not strings are skipped.
        for (MCObIterator it(known.get()); known && !it.mfIsOver(); it.mfNext()) {
            if (auto* text = dynamic_cast<MCStringObject*>(it.mfGetObject())) {
                folders.push_back(text->m_str);
            }
        }
        return folders;
    }
    void mfSetKnownFolders(const std::vector<CString>& folders) override
    {
        m_thread.mfSetKnownFolders(toCollection(folders).get());
    }

private:
    QRVKMADetectMonitorThread m_thread;
};

} // namespace

void MfInstallDetectThread()
{
    MfSetDetectWorkerFactory(
        [](HWND bar, const std::vector<CString>& known) -> std::unique_ptr<QRVKMADetectWorker> {
            return std::make_unique<DetectWorker>(bar, known);
        });
}
