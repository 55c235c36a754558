// What the filing tests share: managed folders with documents that carry keywords, a comment,
// markers and a thumbnail, read back from the folder databases with SQLite's own API; the folder
// objects of the installed folder-tree library; a notifier that counts the broadcasts it gets.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComClassRegistry.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_Tag.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Every row of the first column of sql on the database of folder, read with SQLite itself (opened
// for writing, so that a journal a killed writer left is rolled back first).
inline std::vector<std::string> MfFolderRows(const QString& folder, const std::string& sql)
{
    const std::string path = (folder + "/" + QRVKDIDirSpace::kDatabaseFileName).toStdString();
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_busy_timeout(db, 60000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string error = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(error + ": " + sql);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        rows.emplace_back(text ? text : "");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// What the database of folder keeps for the document name, as one text:
// "keywords A B | tag T | markers 1@1,2@1 | thumbnail <attr>"; "none" without its row.
inline std::string MfDocumentInfo(const QString& folder, const std::string& name)
{
    // The stored form of a name: ASCII but "*" as it is, every other UTF-16 unit "*" + 4 hex digits.
    std::string quoted;
    for (const QChar c : QString::fromStdString(name)) {
        if (c == '\'') {
            quoted += "''";
        } else if (c.unicode() < 0x80 && c != '*') {
            quoted += static_cast<char>(c.unicode());
        } else {
            quoted += QString::asprintf("*%04X", c.unicode()).toStdString();
        }
    }
    const auto key = MfFolderRows(folder, "SELECT DBL_ID FROM T_FILE WHERE STR_FILENAME = '" + quoted + "'");
    if (key.empty()) {
        return "none";
    }
    const std::string links = " FROM T_LINK WHERE NUM_RKIND = 5 AND DBL_RID = " + key[0];
    const auto joined = [&](const std::string& sql) {
        std::string text;
        for (const std::string& row : MfFolderRows(folder, sql)) {
            text += (text.empty() ? "" : " ") + row;
        }
        return text;
    };
    return "keywords " +
           joined("SELECT STR_VIEWNAME FROM T_KEYWORD WHERE DBL_ID IN (SELECT DBL_LID" + links +
                  " AND NUM_LKIND = 1) ORDER BY STR_VIEWNAME") +
           " | tag " +
           joined("SELECT STR_TAG FROM T_TAG WHERE DBL_ID IN (SELECT DBL_LID" + links +
                  " AND NUM_LKIND = 2)") +
           " | markers " +
           joined("SELECT NUM_KIND || '@' || NUM_PAGE FROM T_MARKER WHERE DBL_ID IN (SELECT DBL_LID" + links +
                  " AND NUM_LKIND = 3) ORDER BY NUM_KIND") +
           " | thumbnail " +
           joined("SELECT LENGTH(BLOB) > 0 FROM T_BLOB WHERE NUM_KIND = 1 AND DBL_ID IN (SELECT DBL_LID" +
                  links + " AND NUM_LKIND = 4)");
}

// The names of the documents the database of folder has rows for, sorted.
inline std::vector<std::string> MfFolderNames(const QString& folder)
{
    return MfFolderRows(folder, "SELECT STR_FILENAME FROM T_FILE ORDER BY STR_FILENAME");
}

inline std::string MfTexts(const QStringList& texts)
{
    return texts.join(" / ").toStdString();
}

inline QByteArray MfThumbnailJpeg(int shade)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(shade, shade, shade));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// Files the document name in folder (a managed folder) with what a user gives a scanned page: the
// keywords, the comment, two markers on page 1 and a thumbnail. The record comes back bound to the
// calling thread's space.
inline std::unique_ptr<QRVKDI_T_File> MfFileDocument(const QString& folder, const QString& name,
                                                     const std::vector<const char*>& keywords,
                                                     const char* comment)
{
    QFile file(folder + "/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(("scanned page " + name).toUtf8()) < 0) {
        throw std::runtime_error("cannot write " + name.toStdString());
    }
    file.close();
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
    const WORD id = space->mfGetId();
    auto record = std::make_unique<QRVKDI_T_File>(id);
    record->mfSetFileName(CString::FromQString(name).GetString());
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
    record->mfDoCreateOrLoadFileInfoSQL();
    MCObCollection words;
    for (const char* keyword : keywords) {
        auto* word = new QRVKDI_T_Keyword(id);
        word->m_strViewName = keyword;
        words.mfAdd(word);
    }
    record->mfDoInsertKeywordsSQL(&words);
    if (comment) {
        QRVKDI_T_Tag tag(id);
        tag.m_strTag = comment;
        record->mfDoSetTagSQL(&tag);
    }
    MCObCollection markers;
    for (int32_t kind : {1, 2}) {
        auto* marker = new QRVKDI_T_Marker(id);
        marker->m_numKind = kind;
        markers.mfAdd(marker);
    }
    record->mfDoUpdateMarkersSQL(&markers, 1);
    QRVKDI_T_Blob thumbnail(id);
    thumbnail.m_strAttr = "128,2026-12-16 10:00:00,9";
    const QByteArray jpeg = MfThumbnailJpeg(40 + static_cast<int>(name.size()) % 200);
    thumbnail.m_memBlob.mfAlloc(static_cast<int32_t>(jpeg.size()));
    std::memcpy(thumbnail.m_memBlob.mfGetPtr(), jpeg.constData(), static_cast<size_t>(jpeg.size()));
    record->mfDoSetThumbnailSQL(&thumbnail);
    trans.mfCommitTrans();
    record->mfUnloadLinkDatas();
    record->mfReleaseDirSpace();
    return record;
}

inline CComPtr<IQRVKSFFolder> MfFolderObjectAt(const QString& path, HWND window = 0)
{
    auto folder = CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CString(CLSID_QRVKSFFolder)));
    if (folder->BindByPath(CString::FromQString(path), window) != S_OK) {
        throw std::runtime_error("cannot bind " + path.toStdString());
    }
    return folder;
}

inline CComPtr<IQRVKSFFolderContents> MfContentsOf(IQRVKSFFolder* owner, HWND window = 0)
{
    auto contents = CComPtr<IQRVKSFFolderContents>::Adopt(
        MfCreateInstance<IQRVKSFFolderContents>(CString(CLSID_QRVKSFFolderContents)));
    contents->Create(owner, window);
    return contents;
}

// Counts the change broadcasts that reach it and keeps what their buckets held, by bucket.
class BroadcastCounter : public QRVKDINotify
{
public:
    void mfOnNotifyDBUpdate(double, DWORD, MCObCollection* buckets) override
    {
        ++broadcasts;
        for (int i = 0; i < 3; ++i) {
            auto* bucket = buckets ? dynamic_cast<MCObCollection*>((*buckets)[i]) : nullptr;
            counts[i] += bucket ? bucket->mfGetEntry() : 0;
        }
    }
    HWND mfGetSafeHwnd() override { return window; }
    int broadcasts = 0;
    int counts[3] = {0, 0, 0};
    HWND window = 0;
};
