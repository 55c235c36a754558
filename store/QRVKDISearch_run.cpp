// Runs of the condition: over one folder, the keys the criteria find in the folder's database, the
// folder's listing under the patterns and dates, and the records that are in both; over many, one
// such run per folder on the store's workers.
#include "store/QRVKDISearch.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CObArray.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIContentsBaseOnDBSearch.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDISearchThread.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <cstring>
#include <dirent.h>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

std::unique_ptr<MCArrayDOUBLE> newKeys()
{
    return std::make_unique<MCArrayDOUBLE>(std::make_unique<MCBigMemory>(0), 1000, 100);
}

bool isUnset(const COleDateTime& date)
{
    return date.m_dt == 0.0 && date.m_status == COleDateTime::valid;
}

// The text of a pattern record, never read past its field.
CString patternOf(const TCHARPATH& record)
{
    return CString(std::string(record.szPath, strnlen(record.szPath, TCHARPATH::kPathField)));
}

struct Criterion
{
    int32_t enabled;
    MCObCollection* items;
    int32_t allOf;
};

// The keys of the files one criterion finds, joined item by item; false when no item could serve.
bool findCriterionKeys(const Criterion& criterion, WORD dirSpace, MCArrayDOUBLE& found)
{
    bool served = false;
    for (MCObIterator it(criterion.items); !it.mfIsOver(); it.mfNext()) {
        auto* item = dynamic_cast<QRVKDIContentsBaseOnDBSearch*>(it.mfGetObject());
        if (!item) {
            continue;
        }
        std::unique_ptr<MCArrayDOUBLE> keys = newKeys();
        item->mfSetDirSpace(dirSpace);
        item->mfSearchT_FILE_Prime(*keys, 0);
        // The criterion keeps no space of this thread once the run is over.
        item->mfReleaseDirSpace();
        if (!served) {
            found.mfAdd(*keys);
            served = true;
        } else if (criterion.allOf) {
            std::unique_ptr<MCArrayDOUBLE> both = newKeys();
            both->mfAdd_AND(found, *keys);
            found = *both;
        } else {
            found.mfAdd(*keys);
            found.mfCompressSame();
        }
    }
    return served;
}

// The listing's entries by exact name, for matching records against it.
std::unordered_map<std::string_view, int32_t> indexByName(const MCArrayTCHARPATH& listing)
{
    std::unordered_map<std::string_view, int32_t> index;
    index.reserve(static_cast<size_t>(listing.mfGetEntry()));
    const auto* records = reinterpret_cast<const TCHARPATH*>(listing.mfGetMemory()->mfGetPtr());
    for (int32_t i = 0; i < listing.mfGetEntry(); ++i) {
        index.emplace(std::string_view(records[i].szPath), i);
    }
    return index;
}

} // namespace

void QRVKDISearch::mfSearch(WORD dirSpace)
{
    mfSearchFolder(dirSpace, nullptr);
}

void QRVKDISearch::mfSearch(WORD dirSpace, const MfFolderReading& reading)
{
    mfSearchFolder(dirSpace, &reading);
}

void QRVKDISearch::mfSearchFolder(WORD dirSpace, const MfFolderReading* reading)
{
    m_pResults->mfEmpty();
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(dirSpace);
    const bool haveDatabase = space->mfIsDBExist() != 0;
    const Criterion criteria[] = {
        {m_bKeywordsEnable, m_pKeywords.get(), m_bKeywordsAnd},
        {m_bMarkersEnable, m_pMarkers.get(), m_bMarkersAnd},
        {m_bTagsEnable, m_pTags.get(), m_bTagsAnd},
        {m_bSearchTextsEnable, m_pSearchTexts.get(), m_bSearchTextsAnd},
    };
    if (!haveDatabase) {
        // Without a database no document is linked to anything a criterion asks for.
        for (const Criterion& criterion : criteria) {
            if (criterion.enabled && criterion.items->mfGetEntry() > 0) {
                return;
            }
        }
    }

    // The folder's documents on disk under the patterns and dates.
    COleDateTime* from = nullptr;
    COleDateTime* to = nullptr;
    if (m_bDatesEnable) {
        from = isUnset(m_dtFrom) ? nullptr : &m_dtFrom;
        to = isUnset(m_dtTo) ? nullptr : &m_dtTo;
    }
    const bool patterns = m_bFilesEnable && m_pFiles->mfGetEntry() > 0;
    const auto list = [&](MCArrayTCHARPATH& listing) {
        if (patterns) {
            for (int32_t i = 0; i < m_pFiles->mfGetEntry(); ++i) {
                space->mfFindFile(patternOf((*m_pFiles)[i]).GetString(), listing, 1, from, to);
            }
            listing.mfCompressSame();
        } else {
            space->mfFindFile("*", listing, 1, from, to);
        }
    };

    MCObCollection loaded(std::make_unique<CObArray>());
    bool haveKeys = false;
    // One read transaction: another writer's commit is seen whole or not at all. Without a
    // database there is no connection to ask for: asking would make the database.
    QRVKDBTrans read(haveDatabase ? space->mfGetConnection() : nullptr);
    read.mfBeginTrans();
    if (haveDatabase) {
        std::unique_ptr<MCArrayDOUBLE> keys = newKeys();
        for (const Criterion& criterion : criteria) {
            if (!criterion.enabled) {
                continue;
            }
            std::unique_ptr<MCArrayDOUBLE> found = newKeys();
            if (!findCriterionKeys(criterion, dirSpace, *found)) {
                continue;
            }
            if (!haveKeys) {
                *keys = *found;
                haveKeys = true;
            } else {
                std::unique_ptr<MCArrayDOUBLE> both = newKeys();
                both->mfAdd_AND(*keys, *found);
                *keys = *both;
            }
        }
        QRVKDI_T_File loader(dirSpace);
        if (haveKeys) {
            // A file linked twice to what a criterion asks for is still one result.
            keys->mfCompressSame();
            loader.mfLoadRecordsByKeys(loaded, *keys, 0);
        } else {
            loader.mfLoadRecords(loaded, nullptr, nullptr, 0);
        }
        loader.mfReleaseDirSpace();
    }

    // Recorded documents on disk, in the order they were read; what is not on disk is dropped. Run
    // without keys, a listed document is the match of its first row only.
    std::vector<std::unique_ptr<QRVKDI_T_File>> records;
    records.reserve(static_cast<size_t>(loaded.mfGetEntry()));
    for (MCObIterator it(&loaded); !it.mfIsOver(); it.mfNext()) {
        records.emplace_back(static_cast<QRVKDI_T_File*>(it.mfGetObject()));
    }
    loaded.mfSetAutoDelete(false);
    loaded.mfEmpty();
    // When only what the criteria found is wanted, with neither patterns nor days to list by, the
    // rows' documents are looked up by their names: a few found need no listing of a big folder.
    // One reading of the folder then serves for the multi-file lists too. A document it names as a
    // regular file is on disk: its record, its size and date read when first asked for, suffices.
    // Any other is looked at from the open folder.
    if (haveKeys && !patterns && !from && !to) {
        std::optional<MfFolderReading> own;
        if (!reading) {
            CString folder;
            reading = &own.emplace(space->mfGetDir(folder));
        }
        for (std::unique_ptr<QRVKDI_T_File>& file : records) {
            const CString name = file->mfGetFileName();
            if (reading->KindOf(name.str()) == DT_REG) {
                if (QRVKDIDirSpace::MfIsDocumentName(name)) {
                    m_pResults->mfAdd(file.release());
                }
            } else if (const std::optional<QRVKDIDirSpace::ListedFile> entry =
                           space->mfStatFile(name, *reading)) {
                file->mfSetFileAttr(entry->size, entry->date, entry->attributes);
                m_pResults->mfAdd(file.release());
            }
        }
        QRVKDI_T_FileVC::MfFilterVCImage(dirSpace, m_pResults.get(), 1, 0, 1, *reading);
        read.mfCommitTrans();
        return;
    }
    MCArrayTCHARPATH listing(std::make_unique<MCBigMemory>(0), 1000, 100);
    list(listing);
    const std::unordered_map<std::string_view, int32_t> byName = indexByName(listing);
    const auto* entries = reinterpret_cast<const TCHARPATH*>(listing.mfGetMemory()->mfGetPtr());
    std::vector<bool> matched(static_cast<size_t>(listing.mfGetEntry()), false);
    for (std::unique_ptr<QRVKDI_T_File>& file : records) {
        const CString name = file->mfGetFileName();
        const auto at =
            byName.find(std::string_view(name.GetString(), static_cast<size_t>(name.GetLength())));
        if (at == byName.end() || (!haveKeys && matched[static_cast<size_t>(at->second)])) {
            continue;
        }
        const TCHARPATH& entry = entries[at->second];
        file->mfSetFileAttr(entry.dSize, entry.dTime, entry.dwAttributes);
        matched[static_cast<size_t>(at->second)] = true;
        m_pResults->mfAdd(file.get());
        file.release();
    }
    if (!haveKeys) {
        // Then the documents on disk that have no row yet.
        for (int32_t i = 0; i < listing.mfGetEntry(); ++i) {
            if (matched[static_cast<size_t>(i)]) {
                continue;
            }
            auto file = std::make_unique<QRVKDI_T_File>(dirSpace);
            file->mfSetPrimaryKey(kDiskOnlyKey);
            file->mfSetFileName(entries[i].szPath);
            file->mfSetFileAttr(entries[i].dSize, entries[i].dTime, entries[i].dwAttributes);
            m_pResults->mfAdd(file.release());
        }
    }
    // A member found stands in its multi-file document, which then holds all its members. Without
    // a database there are no rows to gather the other members from: the ones found make it.
    if (reading) {
        QRVKDI_T_FileVC::MfFilterVCImage(dirSpace, m_pResults.get(), haveDatabase ? 1 : 0, 0, 1, *reading);
    } else {
        QRVKDI_T_FileVC::MfFilterVCImage(dirSpace, m_pResults.get(), haveDatabase ? 1 : 0, 0, 1);
    }
    read.mfCommitTrans();
}

void QRVKDISearch::mfSearch(MCArrayDWORD* dirSpaces, int throwError)
{
    m_pResults->mfEmpty();
    m_strErrorMessage.Empty();
    QRVKDISearchThread owner(0, this);
    owner.mfRunThread(dirSpaces, 1);
    m_strErrorMessage = owner.mfGetErrorMessage();
    if (throwError && !m_strErrorMessage.IsEmpty()) {
        throw MCException_UserError(m_strErrorMessage);
    }
}
