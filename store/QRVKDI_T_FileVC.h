// A multi-file document: several document files of one managed folder shown as one item. It has no
// row of its own; it lives as a list file in the folder, and passes almost every record operation to
// its current member, so that views and threads handle it like any file while its item id is its own
// (space id, combination id: -1, -2, ... per process, never a file key).
//
// List file (read by the viewers and written by the scan dialog too): "." + local time stamp
// "yyyymmddhhmmss" + "." + counter + MMVCFILE_EXT in the folder; text, one member name a line in
// member order, exactly as the member's record holds it; "\n" written, "\r\n" read; nothing else.
// The care of this file is in reading it: a line names a member only when it names a file of the
// folder, and a damaged line never becomes another file's name.
//
// Archive tail after the file record's: combination id (double), list name (string), current member
// (int32), a 32-bit word non-zero when the member collection follows as an archived object.
#pragma once

#include "store/QRVKDI_T_File.h"

#include <memory>

class QRVKDI_T_FileVC : public QRVKDI_T_File
{
    DECLARE_SERIAL(QRVKDI_T_FileVC)
public:
    // The longest line a list may hold; longer lines name no member.
    static constexpr int kListLineLimit = 259;

    // Takes the next combination id of the process.
    explicit QRVKDI_T_FileVC(WORD dirSpace = 0);
    ~QRVKDI_T_FileVC() override;

    // Binds the document and every member.
    void mfSetDirSpace(WORD dirSpace) override;
    // Lets go of the document's and every member's space: a document handed to another thread must
    // not keep the spaces of the thread that made it.
    void mfReleaseDirSpace() override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    // Space id and combination id.
    void mfGetItemId(int32_t& dirSpace, double& key) const override;
    // Takes a commit's buckets into the members: deleted members leave, updated ones take the new
    // fields. 1 when the document changed, with one change record of the combination id (3 deleted
    // when no member is left, else 1 updated; the list file is then rewritten when it exists).
    using QRVKDI_T_File::mfMainteCollection;
    int mfMainteCollection(const ChangedRecords& changed, MCArrayTOBJECT& changes) override;
    int32_t mfGetImageCount() override;
    // A combination's pages are its members.
    int32_t mfGetPageCount() override { return mfGetImageCount(); }
    // Any number but -1 becomes the current member, unchecked.
    void mfSetCurrentImage(int32_t n) override;
    int32_t mfGetCurrentImage() override { return m_nCurrentImage; }
    // The current member, or none.
    QRVKDI_T_File* mfGetT_File() override;
    // 1 at the first member that takes the notice (it unloads its caches).
    int mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(WORD dirSpace, double key) override;

    // What the current member does. Without one, the two that only let go of caches do nothing and
    // every other raises CInvalidArgException.
    void mfBeginFieldUpdate() override;
    int mfDoUpdateSQL() override;
    int mfDoInsertSQL() override;
    int mfDoDeleteSQL() override;
    void mfAttachData(QRVKDBRecordset* recordset) override;
    void mfCopyFields(QRVKDIContentsBaseOnDB* source) override;
    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    int mfLoad() override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override;
    void mfSetAutoPrimaryKey() override;
    void mfSetPrimaryKey(double key) override;
    BYTE mfGetLinkKind() const override;
    int mfGetCompareName(CString& out) const override;
    CString mfGetFileName() const override;
    void mfSetFileName(const char* name) override;
    void mfDoCreateOrLoadFileInfoSQL() override;
    void mfUnloadLinkDatas() override;
    void mfLoadLinkDatas(int force) override;
    QRVKDI_T_Tag* mfGetTag() override;
    QRVKDI_T_Blob* mfGetThumbnail() override;
    int mfHaveThumbnail(int32_t size) override;
    CString mfGetThumbnailAttr(int32_t size) override;
    void mfGetMarkers(MCObCollection& out, int32_t page) override;
    void mfGetKeywords(MCObCollection& out) override;
    void mfDoDeleteAllSQL() override;
    void mfDoInsertKeywordsSQL(MCObCollection* keywords) override;
    void mfDoDeleteKeywordsSQL(MCObCollection* keywords) override;
    void mfDoUpdateMarkersSQL(MCObCollection* markers, int32_t page) override;
    void mfDoSetTagSQL(QRVKDI_T_Tag* tag) override;
    void mfDoSetThumbnailSQL(QRVKDI_T_Blob* blob) override;
    void mfLoadFileAttr() override;
    void mfSetFileAttr(double size, double date, uint32_t attributes) override;
    double mfGetFileSize() override;
    double mfGetFileDate() override;
    int mfIsImageDataFile() override;
    int mfIsPDFDataFile() override;
    int mfIsHTMLDataFile() override;
    CString mfGetPureFileName() override;
    QRVKDI_T_SearchText* mfGetSearchText() override;
    void mfDoSetSearchTextSQL(QRVKDI_T_SearchText* text) override;
    void mfDrawThumbnail(CDC* dc, CRect rect) override;
    void mfDrawIcon(CDC* dc, CRect rect) override;

    // The current member becomes the first one of that space and key; unchanged when none is.
    virtual void mfSetCurrentImage(WORD dirSpace, double key);

    // The list name as stored.
    const char* mfVCGetFileName() const { return m_strVCFileName.GetString(); }
    // The list name becomes the name and extension of path.
    void mfVCSetFileName(const char* path);
    // The members (owned by the document), or none.
    MCObCollection* mfGetT_Files() const { return m_pT_Files.get(); }
    double mfGetVCId() const { return m_dblVCId; }

    // Builds the members from the list file listPath (only its name counts: the list lies in the
    // space's folder), taking their records out of files. 1 when the document has members. With no
    // member found the list is deleted, and with dissolveSingle a single member goes back to files
    // and the list is deleted, unless keepListFile is set; both give 0. A list that cannot be read
    // raises CFileException naming it.
    int mfLoadSetting(const char* listPath, MCObCollection* files, int bDissolveSingle, int bKeepListFile);
    // Writes the list file from the members (a new name is made when there is none), or deletes it
    // when there are none. The list is replaced whole or not at all; a failure raises
    // CFileException and leaves the old list as it was.
    void mfSaveSetting();
    // What the editing operations do before they change the members.
    void mfPreCheckSave() { mfSaveSetting(); }
    // Inserts file before the current member and makes it the current one; saves. The document owns
    // file from the call on, also when the call raises before file is inserted (it is then freed).
    // A new document's list name is made here and kept reserved until that save writes it.
    void mfAddT_File(QRVKDI_T_File* file);
    // Takes member n (from 1) out and saves; the caller owns it. None when there is no member n.
    QRVKDI_T_File* mfRemoveT_File(int32_t n);
    // Moves every member to the end of to and saves, which deletes the list file.
    void mfRemoveAll(MCObCollection& to);

    // The full path of a new list file of the space's folder. The name is reserved on the disk (an
    // empty file made exclusively), so no other thread or process gets it too. A folder where no
    // file can be made raises CFileException.
    static CString MfGetNewVCFileName(WORD dirSpace);
    // Gathers the combinations of the space's folder whose members are among files: their records
    // leave files, and the documents are appended to it. With allMembers set each document is then
    // rebuilt from all the folder's rows, so it holds every member even when files held some.
    static void MfFilterVCImage(WORD dirSpace, MCObCollection* files, int bAllMembers, int bDissolveSingle,
                                int bKeepListFile);

    // The members in list order (owning), or none.
    std::unique_ptr<MCObCollection> m_pT_Files;
    int32_t m_nCurrentImage = 0;
    double m_dblVCId = 0;
    // The list name: name and extension, or the full path MfGetNewVCFileName made; only name and
    // extension count.
    CString m_strVCFileName;

protected:
    // The current member, or CInvalidArgException.
    QRVKDI_T_File& mfMember() const;
    // The list file's full path.
    CString mfListPath();

private:
    struct ListText;
    class MemberIndex;
    // mfLoadSetting's work on a list read before, finding members through index, which takes them out
    // of its collection when it is done.
    int mfLoadMembers(const ListText& list, MemberIndex& index, int bDissolveSingle, int bKeepListFile);
    // The members again from the folder's rows (taken through rows) in list order, a line without a
    // row keeping the member found before; the current member stays current.
    void mfRebuildMembers(const ListText& list, MemberIndex& rows, const CString& folder);
};
