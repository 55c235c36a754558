#include "store/QRVKDI_T_Link.h"

#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIFieldFunc.h"

#include <array>
#include <mutex>

IMPLEMENT_SERIAL(QRVKDI_T_Link, QRVKDIContentsBaseOnDB, 1)

namespace {

constexpr const char* kTable = "T_LINK";

// The columns that name a record on one side of its links, and those of the other side.
struct Side
{
    const char* kindColumn;
    const char* keyColumn;
    const char* otherKindColumn;
    const char* otherKeyColumn;
};
constexpr Side kLeft = {"NUM_LKIND", "DBL_LID", "NUM_RKIND", "DBL_RID"};
constexpr Side kRight = {"NUM_RKIND", "DBL_RID", "NUM_LKIND", "DBL_LID"};

QRVKDIContentsBaseOnDBSimplePrime* checked(QRVKDIContentsBaseOnDBSimplePrime* record)
{
    if (!record) {
        throw CInvalidArgException("a link needs a record on each side");
    }
    return record;
}

// "<kind column> = <kind> AND <key column> = <key>", and the other side's kind when filtered.
CString sideCondition(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* record, int otherKindFilter)
{
    CString condition = CString(side.kindColumn) + " = " + QRVKDIField::MfLiteral(record->mfGetLinkKind()) +
                        " AND " + side.keyColumn + " = " + QRVKDIField::MfLiteral(record->mfGetPrimaryKey());
    if (otherKindFilter != 0) {
        condition += CString(" AND ") + side.otherKindColumn + " = " +
                     QRVKDIField::MfLiteral(static_cast<int32_t>(otherKindFilter));
    }
    return condition;
}

QRVKDBConnection* connectionOf(QRVKDIContentsBaseOnDBSimplePrime* record, QRVKDIDirSpacePtr& space)
{
    space = record->mfGetDirSpaceObject();
    return space->mfGetConnection();
}

void loadOtherRecords(const Side& side, MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* record,
                      int append, int otherKindFilter)
{
    checked(record);
    if (!append) {
        out.mfEmpty();
    }
    QRVKDI_T_Link loader(record->mfGetDirSpace());
    MCObCollection rows;
    loader.mfLoadRecords(rows, sideCondition(side, record, otherKindFilter), nullptr, 0);
    for (int32_t i = 0; i < rows.mfGetEntry(); ++i) {
        const auto* row = static_cast<const QRVKDI_T_Link*>(rows[i]);
        const bool otherIsRight = &side == &kLeft;
        std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> other = QRVKDI_T_Link::MfNewRecordOfKind(
            otherIsRight ? row->m_numRKind : row->m_numLKind, record->mfGetDirSpace());
        if (!other) {
            continue;
        }
        other->mfSetPrimaryKey(otherIsRight ? row->m_dblRId : row->m_dblLId);
        if (other->mfLoad()) {
            out.mfAdd(other.get());
            other.release();
        }
    }
}

void loadOtherKeys(const Side& side, MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* record,
                   int append, int otherKindFilter)
{
    checked(record);
    if (!append) {
        keys.mfEmpty();
    }
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(connectionOf(record, space));
    recordset.mfOpenRecordset(CString("SELECT ") + side.otherKeyColumn + " FROM " + kTable + " WHERE " +
                                  sideCondition(side, record, otherKindFilter) + " ORDER BY rowid",
                              0);
    for (; !recordset.mfEOF(); recordset.mfMoveNext()) {
        double key = 0;
        recordset.mfGetValue(0, key);
        keys.mfAdd(key);
    }
}

void deleteBySide(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* record)
{
    checked(record);
    QRVKDIDirSpacePtr space;
    connectionOf(record, space)
        ->mfExecute("DELETE FROM " + CString(kTable) + " WHERE " + sideCondition(side, record, 0));
}

void deleteBySideWithRecords(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* record,
                             const std::vector<const CRuntimeClass*>& classes)
{
    MCObCollection linked;
    loadOtherRecords(side, linked, record, 0, 0);
    deleteBySide(side, record);
    for (int32_t i = 0; i < linked.mfGetEntry(); ++i) {
        auto* other = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(linked[i]);
        for (const CRuntimeClass* cls : classes) {
            if (cls && other->IsKindOf(cls)) {
                other->mfDoDeleteSQL();
                break;
            }
        }
    }
}

void relink(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* oldRecord,
            QRVKDIContentsBaseOnDBSimplePrime* newRecord)
{
    checked(newRecord);
    MCObCollection linked;
    loadOtherRecords(side, linked, oldRecord, 0, 0);
    deleteBySide(side, oldRecord);
    for (int32_t i = 0; i < linked.mfGetEntry(); ++i) {
        auto* other = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(linked[i]);
        if (&side == &kLeft) {
            QRVKDI_T_Link::MfDoInsertLinkSQL(newRecord, other);
        } else {
            QRVKDI_T_Link::MfDoInsertLinkSQL(other, newRecord);
        }
    }
}

struct KindTable
{
    std::mutex mutex;
    std::array<const CRuntimeClass*, 256> classes{};
};

KindTable& kindTable()
{
    static KindTable table;
    return table;
}

} // namespace

QRVKDI_T_Link::QRVKDI_T_Link(WORD dirSpace) : QRVKDIContentsBaseOnDB(dirSpace)
{
}

CString& QRVKDI_T_Link::mfGetTableName(CString& out) const
{
    out = kTable;
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_Link::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_Link>(m_wDirSpace);
}

void QRVKDI_T_Link::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                      CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<QRVKDI_T_Link> f(*this, job, ar, recordset, text, other);
    f.mfColumn("NUM_LKIND", &QRVKDI_T_Link::m_numLKind);
    f.mfColumn("NUM_RKIND", &QRVKDI_T_Link::m_numRKind);
    f.mfColumn("DBL_LID", &QRVKDI_T_Link::m_dblLId);
    f.mfColumn("DBL_RID", &QRVKDI_T_Link::m_dblRId);
}

CString& QRVKDI_T_Link::mfGetLinkCondition(CString& out) const
{
    out = " NUM_LKIND = " + QRVKDIField::MfLiteral(m_numLKind) +
          " AND NUM_RKIND = " + QRVKDIField::MfLiteral(m_numRKind) +
          " AND DBL_LID = " + QRVKDIField::MfLiteral(m_dblLId) +
          " AND DBL_RID = " + QRVKDIField::MfLiteral(m_dblRId);
    return out;
}

CString& QRVKDI_T_Link::mfGetDeleteSQL(CString& out)
{
    CString condition;
    out += "DELETE FROM " + CString(kTable) + " WHERE " + mfGetLinkCondition(condition);
    return out;
}

int QRVKDI_T_Link::mfLoad()
{
    CString condition;
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(mfConnectionOf(space));
    recordset.mfOpenRecordset("SELECT * FROM " + CString(kTable) + " WHERE " + mfGetLinkCondition(condition),
                              0);
    if (recordset.mfEOF()) {
        return 0;
    }
    mfAttachData(&recordset);
    return 1;
}

void QRVKDI_T_Link::mfSetEnds(QRVKDIContentsBaseOnDBSimplePrime* left,
                              QRVKDIContentsBaseOnDBSimplePrime* right)
{
    mfSetDirSpace(checked(left)->mfGetDirSpace());
    m_numLKind = left->mfGetLinkKind();
    m_dblLId = left->mfGetPrimaryKey();
    m_numRKind = checked(right)->mfGetLinkKind();
    m_dblRId = right->mfGetPrimaryKey();
}

void QRVKDI_T_Link::MfLoadRightRecords(MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* left,
                                       int append, int rightKindFilter)
{
    loadOtherRecords(kLeft, out, left, append, rightKindFilter);
}

void QRVKDI_T_Link::MfLoadLeftRecords(MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* right,
                                      int append, int leftKindFilter)
{
    loadOtherRecords(kRight, out, right, append, leftKindFilter);
}

void QRVKDI_T_Link::MfLoadRightRecordKeys(MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* left,
                                          int append, int rightKindFilter)
{
    loadOtherKeys(kLeft, keys, left, append, rightKindFilter);
}

void QRVKDI_T_Link::MfLoadLeftRecordKeys(MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* right,
                                         int append, int leftKindFilter)
{
    loadOtherKeys(kRight, keys, right, append, leftKindFilter);
}

int QRVKDI_T_Link::MfDoInsertLinkSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                     QRVKDIContentsBaseOnDBSimplePrime* right)
{
    QRVKDI_T_Link link;
    link.mfSetEnds(left, right);
    if (link.mfLoad()) {
        return 0;
    }
    return link.mfDoInsertSQL();
}

void QRVKDI_T_Link::MfDoDeleteLinkSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                      QRVKDIContentsBaseOnDBSimplePrime* right)
{
    QRVKDI_T_Link link;
    link.mfSetEnds(left, right);
    link.mfDoDeleteSQL();
}

void QRVKDI_T_Link::MfDoDeleteLinkByLeftSQL(QRVKDIContentsBaseOnDBSimplePrime* left)
{
    deleteBySide(kLeft, left);
}

void QRVKDI_T_Link::MfDoDeleteLinkByRightSQL(QRVKDIContentsBaseOnDBSimplePrime* right)
{
    deleteBySide(kRight, right);
}

void QRVKDI_T_Link::MfDoDeleteLinkByLeft_RDSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                               const std::vector<const CRuntimeClass*>& classes)
{
    deleteBySideWithRecords(kLeft, left, classes);
}

void QRVKDI_T_Link::MfDoDeleteLinkByRight_RDSQL(QRVKDIContentsBaseOnDBSimplePrime* right,
                                                const std::vector<const CRuntimeClass*>& classes)
{
    deleteBySideWithRecords(kRight, right, classes);
}

void QRVKDI_T_Link::MfDoReLinkRight(QRVKDIContentsBaseOnDBSimplePrime* oldRight,
                                    QRVKDIContentsBaseOnDBSimplePrime* newRight)
{
    relink(kRight, oldRight, newRight);
}

void QRVKDI_T_Link::MfDoReLinkLeft(QRVKDIContentsBaseOnDBSimplePrime* oldLeft,
                                   QRVKDIContentsBaseOnDBSimplePrime* newLeft)
{
    relink(kLeft, oldLeft, newLeft);
}

const CRuntimeClass* QRVKDI_T_Link::MfSetKindClass(BYTE kind, const CRuntimeClass* cls)
{
    KindTable& table = kindTable();
    const std::lock_guard lock(table.mutex);
    const CRuntimeClass* const before = table.classes[kind];
    table.classes[kind] = cls;
    return before;
}

const CRuntimeClass* QRVKDI_T_Link::MfGetKindClass(BYTE kind)
{
    KindTable& table = kindTable();
    const std::lock_guard lock(table.mutex);
    return table.classes[kind];
}

std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> QRVKDI_T_Link::MfNewRecordOfKind(BYTE kind, WORD dirSpace)
{
    const CRuntimeClass* const cls = MfGetKindClass(kind);
    if (!cls || kind == 0 || !cls->IsDerivedFrom(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))) {
        return nullptr;
    }
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (!object) {
        return nullptr;
    }
    std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> record(
        static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(object.release()));
    record->mfSetDirSpace(dirSpace);
    return record;
}
