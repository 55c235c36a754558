// The column visitor of a field function: a concrete record class names its columns in column order,
// each with its member, and this does the call's one job for each (QRVKDIContentsBaseOnDB.h):
//
//     QRVKDIFieldFunc<QRVKDI_T_Tag> f(*this, job, ar, recordset, text, other);
//     f.mfColumn("DBL_ID", &QRVKDI_T_Tag::m_dblId);
//     f.mfColumn("STR_TAG", &QRVKDI_T_Tag::m_strTag);
//
// Column types: double, BYTE, long (int32_t), a 32-bit word such as a colour (uint32_t, stored as the
// long of the same bits), text; a text derived from another column through mfDerivedColumn; one
// binary column through mfBlobColumn, which
// takes part in the archive, the field list, reading a row and copying only (its class writes it).
// Every literal comes from the database layer's literal builder.
#pragma once

#include "COMDLL/MCMemory.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CString.h"
#include "store/QRVKDIContentsBaseOnDB.h"

#include <cstdint>
#include <type_traits>

// The parts of a column's job that do not depend on the record's class.
namespace QRVKDIField {
// The value's SQL literal, from the database layer's literal builder.
CString MfLiteral(double value);
CString MfLiteral(int32_t value);
CString MfLiteral(BYTE value);
CString MfLiteral(uint32_t value);
CString MfLiteral(const CString& value);
// The value its literal stands for, to be bound in its place: a real as "%f" rounds it, an empty
// text null. A text value views value, which must outlive the statement's run unchanged
// (QRVKDBValue.h).
QRVKDBValue MfBound(double value);
QRVKDBValue MfBound(int32_t value);
QRVKDBValue MfBound(BYTE value);
QRVKDBValue MfBound(uint32_t value);
QRVKDBValue MfBound(const CString& value);
QRVKDBValue MfBound(CString&& value) = delete;
// "?,?,...": count parameters.
CString MfPlaceholders(size_t count);
// ",name"
void MfAppendName(CString& text, const char* name);
// ",literal"
template <class T> void MfAppendLiteral(CString& text, const T& value)
{
    text += ",";
    text += MfLiteral(value);
}
// ",name = literal"
template <class T> void MfAppendAssignment(CString& text, const char* name, const T& value)
{
    MfAppendName(text, name);
    text += " = ";
    text += MfLiteral(value);
}
void MfRead(const QRVKDBRecordset& recordset, const char* name, double& value);
void MfRead(const QRVKDBRecordset& recordset, const char* name, int32_t& value);
void MfRead(const QRVKDBRecordset& recordset, const char* name, BYTE& value);
void MfRead(const QRVKDBRecordset& recordset, const char* name, uint32_t& value);
void MfRead(const QRVKDBRecordset& recordset, const char* name, CString& value);
void MfRead(const QRVKDBRecordset& recordset, const char* name, MCMemory& value);
// Raised when a job lacks the archive, recordset, text or record it works on.
[[noreturn]] void MfMissingArgument(MMFLD_FUNC_ENUM job);
} // namespace QRVKDIField

template <class R> class QRVKDIFieldFunc
{
public:
    // other must be a record of class R (or derived from it) for MMFLD_UPDATESET (or none: no
    // snapshot) and MMFLD_COPY; another class raises CInvalidArgException.
    QRVKDIFieldFunc(R& record, MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                    CObject* other)
        : m_record(record), m_job(job), m_ar(ar), m_recordset(recordset), m_text(text)
    {
        if (job == MMFLD_BINDVALUES) {
            m_bound = dynamic_cast<QRVKDIBoundValues*>(other);
            if (!m_bound) {
                QRVKDIField::MfMissingArgument(job);
            }
            other = nullptr;
        }
        if (other && !other->IsKindOf(R::GetThisClass())) {
            throw CInvalidArgException(
                "a record's fields can only be compared with or copied from its own class");
        }
        m_other = static_cast<R*>(other);
        const bool needsArchive = job == MMFLD_SERIALIZE;
        const bool needsRecordset = job == MMFLD_ATTACH;
        const bool needsText = job == MMFLD_FIELDLIST || job == MMFLD_VALUELIST || job == MMFLD_UPDATESET ||
                               job == MMFLD_INSERTFIELDS || job == MMFLD_INSERTVALUES;
        if ((needsArchive && !ar) || (needsRecordset && !recordset) || (needsText && !text) ||
            (job == MMFLD_COPY && !m_other)) {
            QRVKDIField::MfMissingArgument(job);
        }
    }

    template <class T> void mfColumn(const char* name, T R::*member)
    {
        static_assert(std::is_same_v<T, double> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> ||
                          std::is_same_v<T, BYTE> || std::is_same_v<T, CString>,
                      "a column is a double, a long, a 32-bit word, a byte or a text");
        T& value = m_record.*member;
        switch (m_job) {
        case MMFLD_SERIALIZE:
            if (m_ar->IsStoring()) {
                *m_ar << value;
            } else {
                *m_ar >> value;
            }
            break;
        case MMFLD_FIELDLIST:
        case MMFLD_INSERTFIELDS:
            QRVKDIField::MfAppendName(*m_text, name);
            break;
        case MMFLD_ATTACH:
            QRVKDIField::MfRead(*m_recordset, name, value);
            break;
        case MMFLD_VALUELIST:
        case MMFLD_INSERTVALUES:
            QRVKDIField::MfAppendLiteral(*m_text, value);
            break;
        case MMFLD_BINDVALUES:
            m_bound->values.push_back(QRVKDIField::MfBound(value));
            break;
        case MMFLD_UPDATESET:
            // Texts differ byte for byte (case counts); doubles as numbers.
            if (!m_other || !(m_other->*member == value)) {
                QRVKDIField::MfAppendAssignment(*m_text, name, value);
            }
            break;
        case MMFLD_COPY:
            value = m_other->*member;
            break;
        }
    }

    // A text column that the field function derives anew from another column on every call (an
    // inner name, a search copy). As mfColumn, except that it is bound as a copy kept with the bound
    // values: the member is assigned again by the next call of the field function, which frees the
    // text a view of it would read.
    void mfDerivedColumn(const char* name, CString R::*member)
    {
        if (m_job == MMFLD_BINDVALUES) {
            m_bound->values.push_back(QRVKDIField::MfBound(m_bound->texts.emplace_back(m_record.*member)));
            return;
        }
        mfColumn(name, member);
    }

    template <class M> void mfBlobColumn(const char* name, M R::*member)
    {
        static_assert(std::is_base_of_v<MCMemory, M>, "a binary column is a memory block");
        M& block = m_record.*member;
        switch (m_job) {
        case MMFLD_SERIALIZE:
            block.Serialize(*m_ar);
            break;
        case MMFLD_FIELDLIST:
            QRVKDIField::MfAppendName(*m_text, name);
            break;
        case MMFLD_ATTACH:
            QRVKDIField::MfRead(*m_recordset, name, block);
            break;
        case MMFLD_COPY:
            block = m_other->*member;
            break;
        default:
            break;
        }
    }

private:
    R& m_record;
    MMFLD_FUNC_ENUM m_job;
    CArchive* m_ar;
    QRVKDBRecordset* m_recordset;
    CString* m_text;
    R* m_other = nullptr;
    QRVKDIBoundValues* m_bound = nullptr;
};
