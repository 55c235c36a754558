// Folders, files and helper processes for the store's tests, made and checked with plain POSIX
// calls, so the store never checks its own work.
#pragma once

#include "platform/mfc/CString.h"
#include "tests/support/HelperProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A temporary folder with paths inside it; folders are made by Make.
class TempFolder
{
public:
    TempFolder();
    CString Root() const;
    // root/relative, without a trailing "/".
    CString Path(const std::string& relative) const;
    // Makes root/relative and every folder above it; gives its path.
    CString Make(const std::string& relative) const;

private:
    QTemporaryDir m_dir;
};

bool Exists(const CString& path);
// Writes content to path (creating or truncating it).
void WriteFile(const CString& path, const std::string& content = "x");
// The names in folder, hidden ones included, sorted bytewise.
std::vector<std::string> NamesIn(const CString& folder);

// Raw SQLite on a database file, independent of the database layer: the first column of the first
// row as text ("<none>" without a row, "<null>" for null), and statements run for their effect.
std::string SqlScalar(const CString& path, const std::string& sql);
void SqlExec(const CString& path, const std::string& sql);
// The texts of one column of every row.
std::vector<std::string> SqlTexts(const CString& path, const std::string& sql, int column);
// The columns of table as "name type" texts, in order.
std::vector<std::string> SqlColumns(const CString& path, const std::string& table);
// The names of the database's tables, sorted.
std::vector<std::string> SqlTables(const CString& path);

// A helper process that holds a directory space of a folder until it is told to end or killed.
class SpaceHolder
{
public:
    explicit SpaceHolder(const CString& folder);
    // Asks the helper to release its space and end; its exit code.
    int Release();
    void KillHard();

private:
    std::unique_ptr<HelperProcess> m_helper;
};
