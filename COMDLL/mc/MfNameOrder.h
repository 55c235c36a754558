// How the system orders and matches names (a case-insensitive, locale-aware string comparison):
// ordered by the user's locale with case ignored, equal when they are equal under
// simple Unicode case folding. Sorted collections, merges and name searches all go through here,
// so one sorted walk always keeps equal names together.
#pragma once

#include <QCollatorSortKey>
#include <QString>

#include <string_view>

// The text a name is compared by: every character simply case-folded. Bytes that are no valid UTF-8
// stay distinct (each maps to a code unit of its own), so two different damaged names never match.
QString MfNameFoldKey(std::string_view name);

// Negative, 0 or positive as a sorts before, with or after b; 0 exactly when the names are equal
// under case folding. A strict weak order in every locale: the locale's case-insensitive collation
// of the folded names, ties broken by their code units. A null name is "".
int MfCompareNames(const char* a, const char* b);

// True when the names are equal under simple case folding. A null name is "".
bool MfIsSameName(const char* a, const char* b);

// A name's place in the order of MfCompareNames, made once, for sorting many names: two keys compare
// exactly as their names do, without the locale's work at every comparison. Made and compared on one
// thread, under one default locale.
class MfNameSortKey
{
public:
    explicit MfNameSortKey(std::string_view name);
    int compare(const MfNameSortKey& other) const;

private:
    QString m_folded;
    QCollatorSortKey m_key;
};
