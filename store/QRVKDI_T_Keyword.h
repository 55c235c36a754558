// A keyword the user attaches to documents, link kind 1: in every folder database and, as the list
// of every keyword the system knows, in the master database (space 0xFFFF). Two keywords are the
// same keyword when their inner names are equal; the inner name is the view name upper-cased and is
// made afresh from it whenever the record is written, copied or archived.
//
// Table T_KEYWORD: DBL_ID (double, key from the T_KEYWORD seed), STR_VIEWNAME (text, as the user
// wrote it), STR_INNERNAME (text, the view name upper-cased).
//
// Every operation whose name ends in SQL writes inside the caller's update-locked transaction;
// the operations over many folders and the merge into the master open their own, one per folder.
#pragma once

#include "store/QRVKDIContentsBaseOnDBSearch.h"

class CDC;
class CRect;
class MCArrayDWORD;
class MCArrayTOBJECT;

class QRVKDI_T_Keyword : public QRVKDIContentsBaseOnDBSearch
{
    DECLARE_SERIAL(QRVKDI_T_Keyword)
public:
    static constexpr BYTE kLinkKind = 1;

    explicit QRVKDI_T_Keyword(WORD dirSpace = 0);

    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return kLinkKind; }
    // The inner name; 1.
    int mfGetCompareName(CString& out) const override;
    // The files linked to every keyword of the same inner name in the record's folder.
    void mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append) override;
    // The keyword icon, 16 x 16, centred in rect.
    virtual void mfDrawIcon(CDC* dc, CRect rect);

    // The view name upper-cased (every letter, as Unicode folds it).
    static CString MfMakeInnerName(const CString& viewName);
    CString mfGetInnerName() const { return m_strInnerName; }
    // 1 when the record's folder database holds a keyword of this inner name, whose first row is
    // then copied into the record (key and both names); else 0, the record untouched.
    int mfIsIncludesInnerName();
    // Makes sure the keyword is in its folder database: takes the stored row of its inner name, or
    // inserts the record under a new key.
    void mfDoCheckAndInsertKeywordSQL();

    // base, a blank and one more than the largest number that ends an inner name of the folder's
    // keywords beginning with the upper-cased base ("%" and "_" in base match as wildcards). Only a
    // plain decimal number counts ("MEMO 2", not "MEMO INF" or "MEMO 0x10").
    static CString MfCreateNewKeywordName(WORD dirSpace, const char* base);
    // In one folder, inside the caller's transaction: renames the keyword of oldName to newName,
    // merges it into the keyword newName names when that is another one, or deletes it when
    // newName is null (links go with it; in the master no link is touched). 1 when the folder had
    // the old keyword, else 0 and nothing changed.
    static int MfDoRenameKeywordSQL(WORD dirSpace, const char* oldName, const char* newName);
    // The same in every folder of dirSpaces and every folder below them, one worker thread per
    // folder, each in an update-locked transaction of its own: the folders of the array at once,
    // then folder by folder the sub-folders of each, depth first, while the progress window shows
    // the folders. A folder without a database is skipped. changes is emptied and receives the
    // commits' buckets ([0] inserted, [1] updated, [2] deleted); error the failed folders' texts, one
    // a line in the order the workers started (the other folders go on). With throwError and an
    // error, a MCException_UserError with that text follows. 1 when any folder had the old keyword.
    static int MfDoRenameKeywordSQL(MCArrayDWORD* dirSpaces, const char* oldName, const char* newName,
                                    CString& error, MCObCollection& changes, int throwError);
    // Brings the shown keywords of dirSpace up to date from a commit's buckets: keywords deleted by
    // name go, updated ones by key take the new fields, inserted ones of dirSpace not yet shown by
    // name are added as clones. changes receives one record per change, each once. 1 when shown
    // changed; 0 for none or empty buckets.
    static int MfMainteT_KEYWORDCollection(WORD dirSpace, MCObCollection* shown, MCObCollection* buckets,
                                           MCArrayTOBJECT& changes);
    // Copies every keyword of the folder and of its sub-folders (depth first) into the master
    // database unless the master has that inner name; one update-locked master transaction per
    // folder. The master itself and a folder without a database (with its sub-folders) are left.
    static void MfMargeKeyword(WORD dirSpace);
    // The first keyword of the collection with that item id, else none.
    static QRVKDI_T_Keyword* MfGetItem(MCObCollection* keywords, int32_t dirSpace, double key);
    // By view name, letter case ignored, in the locale's order.
    static void MfSortByName(MCObCollection* keywords, int descending);

    // The keywords of the record's folder whose inner name equals this one's view name's.
    void mfLoadSameInnerName(MCObCollection& out);

    double m_dblId = 0;
    CString m_strViewName;
    CString m_strInnerName;
};
