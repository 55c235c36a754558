// The thumbnail thread's life and walk, and the storing of thumbnails and search texts. Every
// write takes the folder database's update lock in short attempts, so a stop request is seen while
// another process holds it; the request is sticky, so a later wait of the same run (the next member
// of a multi-file document) sees it too.
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/MfUnknownText.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "platform/win/ThreadSerial.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_SearchText.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// A plain-text file is read for its search text in pieces of this many bytes.
constexpr size_t kSearchTextPiece = 0x7FFF;

// The leading decimal number of text, as atol reads it (white space, a sign, digits), held to the
// 32-bit range; 0 when it starts with no number.
int64_t leadingNumber(const CString& text)
{
    std::string_view rest = text.str();
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error == std::errc::result_out_of_range) {
        return rest.front() == '-' ? INT32_MIN : INT32_MAX;
    }
    return error == std::errc() ? std::clamp<int64_t>(value, INT32_MIN, INT32_MAX) : 0;
}

void appendError(CString& errors, const CString& text)
{
    if (text.IsEmpty()) {
        return;
    }
    if (!errors.IsEmpty()) {
        errors += "\n";
    }
    errors += text;
}

// The search text of a plain-text file: its bytes with CR LF read as LF and NUL bytes dropped (a
// database text holds none), at most limit bytes, decoded as UTF-8 when valid, else as Shift_JIS,
// and cut on a character boundary. A read error keeps what was read; none when the file cannot be
// opened.
std::optional<CString> readSearchText(const CString& path, int32_t limit)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    std::string piece(kSearchTextPiece, '\0');
    bool pendingCR = false;
    while (bytes.size() < static_cast<size_t>(limit)) {
        const size_t got = std::fread(piece.data(), 1, piece.size(), file);
        if (got == 0) {
            break;
        }
        for (size_t i = 0; i < got; ++i) {
            const char c = piece[i];
            if (pendingCR && c != '\n') {
                bytes += '\r';
            }
            pendingCR = c == '\r';
            if (!pendingCR && c != '\0') {
                bytes += c;
            }
        }
    }
    if (pendingCR) {
        bytes += '\r';
    }
    std::fclose(file);
    if (bytes.size() > static_cast<size_t>(limit)) {
        bytes.resize(MfUtf8CutLength(bytes, static_cast<size_t>(limit)));
    }
    std::optional<CString> text = MfDecodeUnknownText(bytes);
    if (!text) {
        // Neither UTF-8 nor Shift_JIS: what can be read of it as UTF-8.
        text = CString::FromQString(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    if (text->GetLength() > limit) {
        *text = text->Left(static_cast<int>(MfUtf8CutLength(text->str(), static_cast<size_t>(limit))));
    }
    return text;
}

} // namespace

QRVKCTCreateThumbnailThread::QRVKCTCreateThumbnailThread(uint16_t spaceId, int32_t size, QRVKDINotify* target,
                                                         int priority)
    : m_nDirSpaceID(spaceId), m_nThumbnailSize(size), m_dblTargetId(target ? target->mfGetNotifyId() : 0.0),
      m_nPriority(priority)
{
    m_bAutoDelete = 0;
}

QRVKCTCreateThumbnailThread::~QRVKCTCreateThumbnailThread()
{
    WaitForEnd();
    m_pT_FileCollection.reset();
    m_pDirSpace.reset();
}

void QRVKCTCreateThumbnailThread::mfSetT_FileCollection(MCObCollection* files)
{
    m_pT_FileCollection = files ? files->mfClone() : nullptr;
    m_dwListOwnerThread = MfCurrentThreadSerial();
}

QRVKDIDirSpace* QRVKCTCreateThumbnailThread::mfGetDirSpaceObject()
{
    if (!m_pDirSpace) {
        m_pDirSpace = QRVKDIDirSpace::MfGetDirSpace(static_cast<WORD>(m_nDirSpaceID));
    }
    return m_pDirSpace;
}

int32_t QRVKCTCreateThumbnailThread::MfGetFolderThumbnailSize(const CString& folder)
{
    QRVKEVIF settings;
    CString text;
    settings.mfRead(QRVKEVKey::ThumbnailSize, "64", text, folder);
    const int64_t size = leadingNumber(text);
    if (size < 2) {
        return 1;
    }
    // A shared folder's file may hold any number; the dialog that writes it allows no more than this.
    CString max;
    settings.mfRead(QRVKEVKey::ThumbnailKeepSizeMax, "240", max,
                    QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP));
    const int64_t largest = leadingNumber(max) > 0 ? leadingNumber(max) : 240;
    return static_cast<int32_t>(std::min(size, largest));
}

bool QRVKCTCreateThumbnailThread::MfIsFolderAutoCreate(const CString& folder)
{
    CString text;
    QRVKEVIF().mfRead(QRVKEVKey::AutoCreate, "TRUE", text, folder);
    return text.CompareNoCase("TRUE") == 0;
}

int32_t QRVKCTCreateThumbnailThread::MfGetSearchTextLimit()
{
    CString text;
    QRVKEVIF().mfRead(QRVKEVKey::SearchTextMaxBytes, "", text,
                      QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP));
    const int64_t limit = leadingNumber(text);
    return limit > 0 ? static_cast<int32_t>(std::min<int64_t>(limit, kMaxSearchTextBytes))
                     : kDefaultSearchTextBytes;
}

BOOL QRVKCTCreateThumbnailThread::InitInstance()
{
    MfSetCurrentThreadPriority(m_nPriority);
    return 1;
}

int QRVKCTCreateThumbnailThread::Run()
{
    const int result = mfOnThreadFunc();
    ExitInstance();
    return result;
}

int QRVKCTCreateThumbnailThread::ExitInstance()
{
    mfFreeOwnList();
    return CWinThread::ExitInstance();
}

void QRVKCTCreateThumbnailThread::mfFreeOwnList()
{
    if (m_pT_FileCollection && m_dwListOwnerThread == MfCurrentThreadSerial()) {
        m_pT_FileCollection.reset();
    }
}

void QRVKCTCreateThumbnailThread::mfCreateT_FileCollection()
{
    if (m_pT_FileCollection) {
        return;
    }
    m_dwListOwnerThread = MfCurrentThreadSerial();
    auto files = std::make_unique<MCObCollection>();
    QRVKDIDirSpace* space = mfGetDirSpaceObject();
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTrans();
    QRVKDI_T_File(space->mfGetId()).mfLoadRecords(*files, nullptr, nullptr, 0);
    trans.mfCommitTrans();
    m_pT_FileCollection = std::move(files);
}

// A thumbnail made and not yet stored: a copy of its file record, the folder's space (held, so its
// connection stays open between making and storing) and the picture.
struct QRVKCTCreateThumbnailThread::PendingThumbnail
{
    std::unique_ptr<QRVKDIContentsBase> record;
    QRVKDIDirSpacePtr space;
    MCBigMemory block{QRVKDI_T_Blob::kBlobHeap};
    int32_t size = 0;

    QRVKDI_T_File& file() const { return static_cast<QRVKDI_T_File&>(*record); }
};

int QRVKCTCreateThumbnailThread::mfOnThreadFunc()
{
    int result = kDone;
    m_strErrorMessage.Empty();
    // Made thumbnails are stored a few at a time: each commit waits for the disk, and costs more
    // than making a thumbnail of a scanned page.
    PendingThumbnails pending;
    try {
        mfCreateT_FileCollection();
        std::chrono::steady_clock::time_point oldest;
        for (MCObIterator it(m_pT_FileCollection.get()); !it.mfIsOver(); it.mfNext()) {
            if (mfIsForceEnd()) {
                result = kStopped;
                break;
            }
            ++m_nBegun;
            auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (!file) {
                continue;
            }
            const WORD id = file->mfGetDirSpace();
            auto held = std::find_if(m_walkSpaces.begin(), m_walkSpaces.end(),
                                     [&](const QRVKDIDirSpacePtr& space) { return space->mfGetId() == id; });
            if (held == m_walkSpaces.end()) {
                m_walkSpaces.emplace_back(QRVKDIDirSpace::MfGetDirSpace(id));
                held = m_walkSpaces.end() - 1;
            }
            CString folder;
            (*held)->mfGetDir(folder);
            if (!MfIsFolderAutoCreate(folder)) {
                continue;
            }
            mfSetThumbnailSize(MfGetFolderThumbnailSize(folder));
            CString errors;
            const bool none = pending.empty();
            const int made = mfMakeThumbnails(file, errors, 0, pending);
            if (made == kStopped) {
                result = kStopped;
                break;
            }
            if (made != kDone) {
                result = made;
                appendError(m_strErrorMessage, errors);
            }
            const auto now = std::chrono::steady_clock::now();
            if (none) {
                oldest = now;
            }
            if (!pending.empty() && (pending.size() >= kStoreBatchFiles || now - oldest >= kStoreBatchWait) &&
                mfStorePending(pending, 0) == kStopped) {
                result = kStopped;
                break;
            }
        }
        if (result != kStopped && mfStorePending(pending, 0) == kStopped) {
            result = kStopped;
        }
    } catch (...) {
        appendError(m_strErrorMessage, MfCurrentExceptionMsg());
        result = kFailed;
        // What was made before the exception is still stored, as it would have been one by one.
        appendError(m_strErrorMessage, MfCatchToText([&] { mfStorePending(pending, 0); }));
    }
    mfFreeOwnList();
    m_walkSpaces.clear();
    m_pDirSpace.reset();
    return result;
}

int QRVKCTCreateThumbnailThread::mfDoCreateT_FileThumbnailSQL(QRVKDI_T_File* file, CString& errors, int force)
{
    PendingThumbnails pending;
    const int made = mfMakeThumbnails(file, errors, force, pending);
    if (made == kStopped || mfStorePending(pending, force) == kStopped) {
        return kStopped;
    }
    return made;
}

int QRVKCTCreateThumbnailThread::mfMakeThumbnails(QRVKDI_T_File* file, CString& errors, int force,
                                                  PendingThumbnails& pending)
{
    if (!file) {
        throw CInvalidArgException("a thumbnail is made for a file record");
    }
    if (auto* document = dynamic_cast<QRVKDI_T_FileVC*>(file)) {
        const int32_t current = document->mfGetCurrentImage();
        int result = kDone;
        for (int32_t i = 1; i <= document->mfGetImageCount() && result != kStopped; ++i) {
            // The stop request stays set, so once one member saw it every later one does too.
            if (mfIsForceEnd()) {
                result = kStopped;
                break;
            }
            document->mfSetCurrentImage(i);
            if (QRVKDI_T_File* member = document->mfGetT_File()) {
                const int made = mfMakeThumbnails(member, errors, force, pending);
                result = made != kDone ? made : result;
            }
        }
        document->mfSetCurrentImage(current);
        return result;
    }
    std::unique_ptr<PendingThumbnail> item = MfPendingFor(*file);
    if (!item) {
        return kDone;
    }
    QRVKDI_T_File* clone = &item->file();
    CString folder;
    item->space->mfGetDir(folder);
    item->size = MfGetFolderThumbnailSize(folder);
    mfSetThumbnailSize(item->size);
    if (!force) {
        // A short read, never held while the thumbnail is made: a commit of another writer waits
        // for every reader.
        QRVKDBTrans read(item->space->mfGetConnection());
        read.mfBeginTrans();
        const int have = clone->mfHaveThumbnail(item->size);
        read.mfCommitTrans();
        if (have) {
            return kDone;
        }
    }
    CString path;
    item->space->mfGetFullPathName(clone->mfGetFileName(), path);
    CString text;
    const int made = mfCreateThumbnail(path, item->block, text);
    if (made == kDone) {
        pending.push_back(std::move(item));
    } else if (made != kStopped) {
        appendError(errors, text);
    }
    return made;
}

std::unique_ptr<QRVKCTCreateThumbnailThread::PendingThumbnail>
QRVKCTCreateThumbnailThread::MfPendingFor(QRVKDI_T_File& file)
{
    auto item = std::make_unique<PendingThumbnail>();
    item->record = file.mfClone();
    auto* clone = dynamic_cast<QRVKDI_T_File*>(item->record.get());
    if (!clone) {
        return nullptr;
    }
    // The thumbnail's identity is the file as it is now, not as the list last saw it.
    clone->m_bFileAttrLoaded = 0;
    item->space = clone->mfGetDirSpaceObject();
    return item;
}

int QRVKCTCreateThumbnailThread::mfDoSetT_FileThumbnailSQL(QRVKDI_T_File* file, const MCMemory& block, int32_t size)
{
    if (!file) {
        throw CInvalidArgException("a thumbnail is stored for a file record");
    }
    PendingThumbnails pending;
    pending.push_back(MfPendingFor(*file));
    if (!pending.back()) {
        return kDone;
    }
    pending.back()->block = block;
    pending.back()->size = size;
    return mfStorePending(pending, 1);
}

int QRVKCTCreateThumbnailThread::mfStorePending(PendingThumbnails& pending, int force)
{
    QRVKDINotify sender(1);
    // One transaction for each run of thumbnails of one folder.
    for (size_t first = 0, end = 0; first < pending.size(); first = end) {
        const QRVKDIDirSpacePtr space = pending[first]->space;
        for (end = first; end < pending.size() && pending[end]->space.get() == space.get(); ++end) {
        }
        QRVKDBTrans write(space->mfGetConnection());
        while (!write.mfBeginTransUpdateLock(0, 0)) {
            if (mfIsForceEnd() || m_forceEndEvent.Lock(kLockAttemptMs)) {
                pending.clear();
                return kStopped;
            }
        }
        std::vector<double> found;
        for (size_t i = first; i < end; ++i) {
            QRVKDI_T_File& clone = pending[i]->file();
            if (!clone.mfLoad()) {
                // The file left the folder's database meanwhile: nothing to store or announce.
                continue;
            }
            found.push_back(clone.mfGetPrimaryKey());
            const int32_t size = pending[i]->size;
            if (!force && clone.mfHaveThumbnail(size)) {
                continue;
            }
            QRVKDI_T_Blob blob(0);
            blob.m_memBlob = pending[i]->block;
            blob.m_strAttr = clone.mfGetThumbnailAttr(size);
            clone.mfDoSetThumbnailSQL(&blob);
            if (MfIsPlainTextFile(clone.mfGetFileName())) {
                if (const std::optional<CString> content =
                        readSearchText(clone.mfGetFullPath(), MfGetSearchTextLimit())) {
                    QRVKDI_T_SearchText searchText(space->mfGetId());
                    searchText.m_strSrchTxt = *content;
                    clone.mfDoSetSearchTextSQL(&searchText);
                }
            }
        }
        write.mfCommitTrans();
        for (const double key : found) {
            sender.mfDoCreateBackgroundThumbnail(m_dblTargetId, space->mfGetId(), key);
        }
    }
    pending.clear();
    return kDone;
}
