/*
 * Stores keywords in a folder's T_KEYWORD table and treats two as the same when their upper-cased
 * inner names match. Lookups go through mfLoadSameInnerName, which rebuilds the inner name from
 * the view name first; insertion, rename and the file search build on it. Outside the master
 * space, deleting or merging a keyword also removes or moves its links through QRVKDI_T_Link. The
 * rename over many folders collects the workers' commit buckets, and MfMainteT_KEYWORDCollection
 * applies such buckets to a list already shown. The single-folder writes run in the caller's
 * transaction, whereas the merge into the master opens its own.
 */
#include "store/QRVKDI_T_Keyword.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "COMDLL/MCSubString.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MfNameOrder.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "imaging/QRVKIMDialogKit.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDIKeyedRecords.h"
#include "store/QRVKDIKeywordRenameThread.h"
#include "store/QRVKDIThreadProgress.h"
#include "store/QRVKDI_T_Link.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <charconv>
#include <cmath>
#include <string_view>

IMPLEMENT_SERIAL(QRVKDI_T_Keyword, QRVKDIContentsBaseOnDBSearch, 1)

namespace {

// Built during static initialisation, so kind 1 is paired with the keyword class without a call
// from elsewhere; QRVKDI_T_Link::MfNewRecordOfKind needs such a pairing to create the keyword at
// one end of a link.
const QRVKDILinkKindRegistration keywordRegistration(QRVKDI_T_Keyword::kLinkKind,
                                                     RUNTIME_CLASS(QRVKDI_T_Keyword));

// The number an inner name's last blank-separated item reads as: a plain decimal number only, so
// that "INF", "NAN" or "0X10" are no numbers; 0 otherwise.
double trailingNumber(const CString& innerName)
{
    MCSubString items(" ", innerName);
    if (items.mfGetItemNum() == 0) {
        return 0;
    }
    CString last;
    // Items are numbered from 1, so the count is also the number of the last one: "MEMO 2" has two
    // items and yields "2".
    items.mfGetItem(last, items.mfGetItemNum());
    // Digits with at most one point among them, after an optional sign.
    const std::string_view text(last.GetString(), last.GetLength());
    const size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    int digits = 0;
    int points = 0;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.' && points == 0) {
            ++points;
        } else {
            // A second point or any other character rejects the whole item, so "1.2.3" and "1E5"
            // both count as 0.
            return 0;
        }
    }
    // A lone sign or point passes the loop without a digit and is no number either.
    if (digits == 0) {
        return 0;
    }
    double value = 0;
    // std::from_chars accepts a leading minus but no plus, so a plus is stepped over here. A
    // number too large for a double leaves value at 0.
    std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), value);
    return value;
}

// The keyword icon: a small tag, drawn once.
const QImage& keywordIcon()
{
    // The lambda runs on the first call only, and the language guarantees a single initialisation
    // even when threads arrive together; later calls share the finished image.
    static const QImage icon = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF tag[] = {{1.5, 5.5}, {9.5, 5.5}, {14.5, 8}, {9.5, 10.5}, {1.5, 10.5}};
        painter.setPen(QColor(0x80, 0x50, 0x00));
        painter.setBrush(QColor(0xF0, 0xC0, 0x40));
        painter.drawPolygon(tag, 5);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(10.5, 8), 1.2, 1.2);
        return image;
    }();
    return icon;
}

MCObCollection* bucketOf(MCObCollection* buckets, int n)
{
    return MfBucketOf(buckets, n);
}

} // namespace

QRVKDI_T_Keyword::QRVKDI_T_Keyword(WORD dirSpace) : QRVKDIContentsBaseOnDBSearch(dirSpace)
{
}

CString& QRVKDI_T_Keyword::mfGetTableName(CString& out) const
{
    out = "T_KEYWORD";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_Keyword::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_Keyword>(m_wDirSpace);
}

void QRVKDI_T_Keyword::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                         CString* text, CObject* other, QRVKDIDirSpace*)
{
    // Derived before the job runs, so a caller needs to set only m_strViewName and a job that
    // writes the record still gets the matching inner name.
    m_strInnerName = MfMakeInnerName(m_strViewName);
    QRVKDIFieldFunc<QRVKDI_T_Keyword> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &QRVKDI_T_Keyword::m_dblId);
    f.mfColumn("STR_VIEWNAME", &QRVKDI_T_Keyword::m_strViewName);
    f.mfDerivedColumn("STR_INNERNAME", &QRVKDI_T_Keyword::m_strInnerName);
}

CString& QRVKDI_T_Keyword::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

// Returns the inner name as it was last built. After a bare change of m_strViewName the old name
// is still compared until a lookup or a field job renews it.
int QRVKDI_T_Keyword::mfGetCompareName(CString& out) const
{
    out = m_strInnerName;
    return 1;
}

CString QRVKDI_T_Keyword::MfMakeInnerName(const CString& viewName)
{
    // Upper-casing goes through QString because the text is UTF-8: a byte-wise conversion would
    // miss letters outside ASCII, such as the first one of "über".
    return CString(
        QString::fromUtf8(viewName.GetString(), viewName.GetLength()).toUpper().toUtf8().constData());
}

void QRVKDI_T_Keyword::mfLoadSameInnerName(MCObCollection& out)
{
    // The rebuilt name stays in the record, so m_strInnerName is renewed even when no row matches.
    m_strInnerName = MfMakeInnerName(m_strViewName);
    CString literal;
    mfLoadRecords(out, "STR_INNERNAME = " + QRVKDBConnection::mfGetSQLStrVal(m_strInnerName, literal),
                  nullptr, 0);
}

int QRVKDI_T_Keyword::mfIsIncludesInnerName()
{
    MCObCollection rows;
    mfLoadSameInnerName(rows);
    if (rows.mfGetEntry() == 0) {
        return 0;
    }
    // The first row wins when several share the inner name. Its fields are copied because rows
    // goes away on return; a record that asked for "memo" may therefore come back spelled "Memo",
    // with the stored key.
    mfCopyFields(static_cast<QRVKDIContentsBaseOnDB*>(rows[0]));
    return 1;
}

// The key is drawn only after the lookup has failed, so m_dblId names the stored row on either
// path. Lookup and insert are separate statements, and the caller's update lock is what keeps
// another writer from adding the same name between them.
void QRVKDI_T_Keyword::mfDoCheckAndInsertKeywordSQL()
{
    if (mfIsIncludesInnerName()) {
        return;
    }
    mfSetAutoPrimaryKey();
    mfDoInsertSQL();
}

void QRVKDI_T_Keyword::mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append)
{
    if (!append) {
        keys.mfEmpty();
    }
    MCObCollection rows;
    mfLoadSameInnerName(rows);
    for (MCObIterator it(&rows); !it.mfIsOver(); it.mfNext()) {
        // Appends whatever the caller asked for, since keys was emptied once above; passing append
        // on would let each keyword wipe out the keys of the one before. The 0 sets no filter on
        // the right-hand kind.
        QRVKDI_T_Link::MfLoadRightRecordKeys(
            keys, static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject()), 1, 0);
    }
}

void QRVKDI_T_Keyword::mfDrawIcon(CDC* dc, CRect rect)
{
    if (!dc) {
        return;
    }
    // A rect 32 wide puts the icon 8 in from the left; one 10 wide gives -3, so the icon then
    // sticks out on both sides.
    const int x = rect.left + (rect.right - rect.left - 16) / 2;
    const int y = rect.top + (rect.bottom - rect.top - 16) / 2;
    dc->DrawImage(CRect(x, y, x + 16, y + 16), keywordIcon());
}

// Matching uses the upper-cased base, but the result keeps the caller's spelling: with "MEMO",
// "MEMO 2" and "MEMO 7" stored, "Memo" gives "Memo 8". A null base counts as empty.
CString QRVKDI_T_Keyword::MfCreateNewKeywordName(WORD dirSpace, const char* base)
{
    const CString baseName = base ? base : "";
    CString pattern = MfMakeInnerName(baseName);
    QRVKDBConnection::mfCreateWildcardString(pattern, 0, 1);
    CString literal;
    QRVKDI_T_Keyword loader(dirSpace);
    MCObCollection matches;
    loader.mfLoadRecords(matches, "STR_INNERNAME LIKE " + QRVKDBConnection::mfGetSQLStrVal(pattern, literal),
                         nullptr, 0);
    // Starting from 0 makes the first new name end in 1 and lets negative endings have no effect.
    double largest = 0;
    for (MCObIterator it(&matches); !it.mfIsOver(); it.mfNext()) {
        const double value = trailingNumber(static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->m_strInnerName);
        if (std::isfinite(value) && value > largest) {
            largest = value;
        }
    }
    // The format drops decimals by rounding: a largest number of 2.5 leads to 3.5, which prints as
    // 4.
    return baseName + CString::Formatted(" %.f", largest + 1);
}

int QRVKDI_T_Keyword::MfDoRenameKeywordSQL(WORD dirSpace, const char* oldName, const char* newName)
{
    if (!oldName) {
        return 0;
    }
    // Only a name that is given but blank is refused; a null newName is the request to delete.
    if (newName && CString(newName).Trim().IsEmpty()) {
        throw CInvalidArgException("a keyword cannot be renamed to an empty name");
    }
    QRVKDI_T_Keyword old(dirSpace);
    old.m_strViewName = oldName;
    if (!old.mfIsIncludesInnerName()) {
        return 0;
    }
    const bool master = dirSpace == QRVKDIDirSpace::kMasterDirSpaceId;
    if (!newName) {
        if (!master) {
            // The links go while the keyword's kind and key are at hand; deleting the row alone
            // would leave links that point to no keyword.
            QRVKDI_T_Link::MfDoDeleteLinkByLeftSQL(&old);
        }
        old.mfDoDeleteSQL();
        return 1;
    }
    QRVKDI_T_Keyword existing(dirSpace);
    existing.m_strViewName = newName;
    // The key tells a merge from a change of spelling. Renaming "memo" to "Memo" finds the
    // keyword's own row under the same key and falls through to the update, where a merge would
    // have deleted it.
    if (existing.mfIsIncludesInnerName() && existing.m_dblId != old.m_dblId) {
        if (!master) {
            QRVKDI_T_Link::MfDoReLinkLeft(&old, &existing);
        }
        old.mfDoDeleteSQL();
        return 1;
    }
    old.mfBeginFieldUpdate();
    // Key and links stay as they are; the new inner name follows from the view name in
    // __mfExecFieldFunc.
    old.m_strViewName = newName;
    old.mfDoUpdateSQL();
    return 1;
}

int QRVKDI_T_Keyword::MfDoRenameKeywordSQL(MCArrayDWORD* dirSpaces, const char* oldName, const char* newName,
                                           CString& error, MCObCollection& changes, int throwError)
{
    changes.mfEmpty();
    error.Empty();
    QRVKDIKeywordRenameThread owner(0, oldName, newName);
    {
        QRVKDIThreadProgress* progress = QRVKDIThreadProgress::MfCreate(nullptr);
        // Destroys the progress window at the end of the inner block, also when mfRunThread
        // throws, and before the results are read. A null window is skipped.
        const struct Close
        {
            QRVKDIThreadProgress* window;
            ~Close()
            {
                if (window) {
                    window->DestroyWindow();
                }
            }
        } close{progress};
        owner.mfRunThread(dirSpaces, 1);
    }
    error = owner.mfGetErrorMessage();
    // Handed over before the throw below, so the caller still receives the changes of the folders
    // that succeeded.
    if (MCObCollection* buckets = owner.mfGetTransUserCollection()) {
        changes.mfMove(buckets);
    }
    if (throwError && !error.IsEmpty()) {
        throw MCException_UserError(error);
    }
    return owner.mfGetResult();
}

int QRVKDI_T_Keyword::MfMainteT_KEYWORDCollection(WORD dirSpace, MCObCollection* shown,
                                                  MCObCollection* buckets, MCArrayTOBJECT& changes)
{
    if (!buckets || buckets->mfGetEntry() < 3 || !shown) {
        return 0;
    }
    MCObCollection* const inserted = bucketOf(buckets, QRVKDIContentsBaseOnDB::kInsertedBucket);
    MCObCollection* const updated = bucketOf(buckets, QRVKDIContentsBaseOnDB::kUpdatedBucket);
    MCObCollection* const deleted = bucketOf(buckets, QRVKDIContentsBaseOnDB::kDeletedBucket);
    bool changed = false;

    // The keyword rows among the buckets, taken out once: a bucket of a large commit holds a link
    // or a file for every document, which each shown keyword would otherwise walk.
    MCObCollection deletedKeywords;
    // The records still belong to the deleted bucket; with automatic deletion on, this collection
    // would destroy them a second time.
    deletedKeywords.mfSetAutoDelete(false);
    CString keywordTable;
    QRVKDI_T_Keyword(dirSpace).mfGetTableName(keywordTable);
    for (MCObIterator it(deleted); !it.mfIsOver(); it.mfNext()) {
        CString table;
        if (auto* record = dynamic_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject());
            record && record->mfGetTableName(table) == keywordTable) {
            deletedKeywords.mfAdd(record);
        }
    }
    // Matches are gathered first and removed afterwards, so shown is not altered while it is being
    // iterated.
    std::vector<QRVKDI_T_Keyword*> gone;
    for (MCObIterator it(shown); deletedKeywords.mfGetEntry() > 0 && !it.mfIsOver(); it.mfNext()) {
        auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
        if (keyword && keyword->mfGetSameNameObject(&deletedKeywords)) {
            gone.push_back(keyword);
        }
    }
    for (QRVKDI_T_Keyword* keyword : gone) {
        // The change record is taken while the keyword is still in the list; deletions are
        // reported as 3, updates as 1 and insertions as 2.
        changes.mfAdd(keyword->mfGetChangeRecord(3));
        shown->mfRemove(keyword, true);
        changed = true;
    }

    // Updates are matched by key, because a rename changes the name but not the key.
    const QRVKDIKeyedRecords updatedByKey(updated);
    for (MCObIterator it(shown); !updatedByKey.mfIsEmpty() && !it.mfIsOver(); it.mfNext()) {
        auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
        QRVKDIContentsBaseOnDBSimplePrime* const same = keyword ? updatedByKey.mfFind(*keyword) : nullptr;
        if (same) {
            changes.mfAdd(keyword->mfGetChangeRecord(1));
            keyword->mfCopyFields(same);
            changed = true;
        }
    }

    MCObCollection added;
    for (MCObIterator it(inserted); !it.mfIsOver(); it.mfNext()) {
        auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
        // Deletions have been applied by now, so a name deleted and inserted again in one commit
        // can be added. Checking added as well catches two insertions of one name, which shown
        // does not hold yet.
        if (!keyword || keyword->mfGetDirSpace() != dirSpace || keyword->mfGetSameNameObject(shown) ||
            keyword->mfGetSameNameObject(&added)) {
            continue;
        }
        changes.mfAdd(keyword->mfGetChangeRecord(2));
        // A clone goes into the list because the bucket keeps its own record.
        added.mfAdd(keyword->mfClone().release());
    }
    if (added.mfGetEntry() > 0) {
        shown->mfMoveAdd(&added);
        changed = true;
    }
    changes.mfCompressSame();
    return changed ? 1 : 0;
}

void QRVKDI_T_Keyword::MfMargeKeyword(WORD dirSpace)
{
    if (dirSpace == QRVKDIDirSpace::kMasterDirSpaceId) {
        return;
    }
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(dirSpace);
    if (!space->mfIsDBExist()) {
        return;
    }
    const QRVKIMWaitCursor wait;
    QRVKDI_T_Keyword loader(dirSpace);
    MCObCollection keywords;
    loader.mfLoadRecords(keywords, nullptr, nullptr, 0);
    if (keywords.mfGetEntry() > 0) {
        // Under the master's update lock, so two processes merging at once cannot both find an
        // inner name missing, nor draw the same key.
        QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
        QRVKDBTrans trans(master->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        for (MCObIterator it(&keywords); !it.mfIsOver(); it.mfNext()) {
            auto* keyword = static_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
            // Points the loaded record at the master, so the lookup and insert that follow work
            // there. A keyword missing in the master gets a new key from it, not the folder's key.
            keyword->mfSetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
            keyword->mfDoCheckAndInsertKeywordSQL();
        }
        trans.mfCommitTrans();
    }
    // The sub-folders come after the commit, so the master's lock is not held across the
    // recursion.
    MCArrayDWORD below(std::make_unique<MCBigMemory>(0), 100, 100);
    space->mfFindDir(below);
    for (int32_t i = 0; i < below.mfGetEntry(); ++i) {
        MfMargeKeyword(static_cast<WORD>(below[i]));
    }
}

QRVKDI_T_Keyword* QRVKDI_T_Keyword::MfGetItem(MCObCollection* keywords, int32_t dirSpace, double key)
{
    // A null collection ends the loop at once and gives no item. The folder is compared too, since
    // a key identifies a keyword only within its own database.
    for (MCObIterator it(keywords); keywords && !it.mfIsOver(); it.mfNext()) {
        auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
        if (keyword && keyword->mfGetDirSpace() == dirSpace && keyword->mfGetPrimaryKey() == key) {
            return keyword;
        }
    }
    return nullptr;
}

void QRVKDI_T_Keyword::MfSortByName(MCObCollection* keywords, int descending)
{
    // An item that is no keyword sorts as if its name were empty.
    MfSortDIDatas(keywords, descending, [](QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b) {
        const auto* ka = dynamic_cast<const QRVKDI_T_Keyword*>(*a);
        const auto* kb = dynamic_cast<const QRVKDI_T_Keyword*>(*b);
        return MfCompareNames(ka ? ka->m_strViewName.GetString() : "",
                              kb ? kb->m_strViewName.GetString() : "");
    });
}
