/*
 * Decides from the words of a SELECT whether its rows are plain rows of one table, without parsing
 * SQL in full. tokensOf cuts the first statement into tokens with their parenthesis depth, and
 * MfPlainSelectColumnsAt walks them once from left to right: SELECT, result columns, FROM with its
 * table, then the rest. A FROM clause of another shape gives npos, so doubt there ends in refusal.
 * Tokens are views into the caller's text, which is why their offsets can be returned as they are.
 */
#include "QRVKDB/QRVKDBPlainSelect.h"

#include <cctype>
#include <vector>

namespace {

struct Token
{
    enum Kind
    {
        Word,
        Name,
        Text,
        Symbol
    } kind;
    std::string_view text;
    size_t end; // offset just after the token
    int depth;  // parentheses open around it
};

bool isWordByte(char c)
{
    // The cast is needed because isalnum is undefined for negative values. Bytes from 0x80 on
    // count as word bytes, so a UTF-8 name stays one token.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// The tokens of sql up to the end of its first statement; comments are dropped.
std::vector<Token> tokensOf(std::string_view sql)
{
    std::vector<Token> tokens;
    int depth = 0;
    size_t i = 0;
    // Returns the offset just after the quote that closes the one at i, or the end of the text
    // when none does. 'it''s' is one token of 7 bytes.
    const auto quoted = [&](char close) {
        size_t j = i + 1;
        while (j < sql.size()) {
            if (sql[j] == close) {
                // A doubled closing quote stands for itself, except in brackets.
                if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return sql.size();
    };
    while (i < sql.size()) {
        const char c = sql[i];
        size_t end = i + 1;
        Token::Kind kind = Token::Symbol;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t eol = sql.find('\n', i);
            i = eol == std::string_view::npos ? sql.size() : eol + 1;
            continue;
        }
        if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? sql.size() : close + 2;
            continue;
        }
        if (c == '\'') {
            kind = Token::Text;
            end = quoted('\'');
        } else if (c == '"' || c == '`' || c == '[') {
            kind = Token::Name;
            end = quoted(c == '[' ? ']' : c);
        } else if (isWordByte(c)) {
            kind = Token::Word;
            while (end < sql.size() && isWordByte(sql[end])) {
                ++end;
            }
        } else if (c == ';' && depth == 0) {
            break;
        }
        // Lowered before the push and raised after it for "(", so both parentheses carry the depth
        // outside them: the tokens of a(b) have depths 0, 0, 1, 0.
        if (c == ')' && kind == Token::Symbol && depth > 0) {
            --depth;
        }
        tokens.push_back(Token{kind, sql.substr(i, end - i), end, depth});
        if (c == '(' && kind == Token::Symbol) {
            ++depth;
        }
        i = end;
    }
    return tokens;
}

// The keyword must be given in upper case. Only bare words match, so a column quoted as "from"
// does not end the column list.
bool is(const Token& token, std::string_view keyword)
{
    if (token.kind != Token::Word || token.text.size() != keyword.size()) {
        return false;
    }
    for (size_t k = 0; k < keyword.size(); ++k) {
        if (std::toupper(static_cast<unsigned char>(token.text[k])) != keyword[k]) {
            return false;
        }
    }
    return true;
}

bool isSymbol(const Token& token, char c)
{
    return token.kind == Token::Symbol && token.text.size() == 1 && token.text[0] == c;
}

bool isName(const Token& token)
{
    return token.kind == Token::Word || token.kind == Token::Name;
}

} // namespace

size_t MfPlainSelectColumnsAt(std::string_view sql)
{
    const std::vector<Token> tokens = tokensOf(sql);
    const size_t count = tokens.size();
    if (count == 0 || !is(tokens[0], "SELECT")) {
        return std::string_view::npos;
    }
    size_t i = 1;
    if (i < count && is(tokens[i], "DISTINCT")) {
        return std::string_view::npos;
    }
    // For "SELECT a FROM t" this is 6, for "SELECT ALL a FROM t" it is 10.
    const size_t columnsAt = i < count && is(tokens[i], "ALL") ? tokens[i++].end : tokens[0].end;

    // The result columns run to the first FROM outside parentheses; none of them is a subquery.
    while (i < count && !(tokens[i].depth == 0 && is(tokens[i], "FROM"))) {
        // Tested at every depth, since a subquery among the columns stands in parentheses.
        if (is(tokens[i], "SELECT")) {
            return std::string_view::npos;
        }
        ++i;
    }
    if (i == count) {
        return std::string_view::npos;
    }
    ++i;

    // FROM [schema.]table [[AS] alias] [INDEXED BY index | NOT INDEXED], then WHERE, ORDER BY,
    // LIMIT or the end.
    const auto at = [&](size_t k) { return k < count && tokens[k].depth == 0; };
    // An opening parenthesis here has depth 0 but is a symbol, so a subquery or a parenthesised
    // join is refused.
    if (!at(i) || !isName(tokens[i])) {
        return std::string_view::npos;
    }
    ++i;
    if (at(i) && isSymbol(tokens[i], '.')) {
        if (!at(i + 1) || !isName(tokens[i + 1])) {
            return std::string_view::npos;
        }
        i += 2;
    }
    // The tests for k == count must come first, as they keep the later ones from reading past the
    // tokens.
    const auto endsFrom = [&](size_t k) {
        return k == count || is(tokens[k], "WHERE") || is(tokens[k], "ORDER") || is(tokens[k], "LIMIT");
    };
    if (!endsFrom(i) && is(tokens[i], "AS")) {
        ++i;
        if (!at(i) || !isName(tokens[i])) {
            return std::string_view::npos;
        }
        ++i;
    } else if (!endsFrom(i) && isName(tokens[i]) && !is(tokens[i], "INDEXED") && !is(tokens[i], "NOT")) {
        // A join word may be taken for an alias here, and the next test then refuses it: in "FROM
        // a JOIN b" JOIN counts as the alias and b ends nothing. In "FROM a, b" the comma is no
        // name and is refused directly.
        ++i;
    }
    if (!endsFrom(i) && is(tokens[i], "INDEXED")) {
        if (!at(i + 2) || !is(tokens[i + 1], "BY") || !isName(tokens[i + 2])) {
            return std::string_view::npos;
        }
        i += 3;
    } else if (!endsFrom(i) && is(tokens[i], "NOT")) {
        if (!at(i + 1) || !is(tokens[i + 1], "INDEXED")) {
            return std::string_view::npos;
        }
        i += 2;
    }
    if (!endsFrom(i)) {
        return std::string_view::npos;
    }

    // What follows the table groups, combines or windows nothing.
    for (; i < count; ++i) {
        // A subquery in the WHERE clause may group or combine, because it only filters rows and
        // does not change which table row a result row stands for.
        if (tokens[i].depth > 0) {
            continue;
        }
        for (const std::string_view keyword : {"GROUP", "HAVING", "WINDOW", "UNION", "INTERSECT", "EXCEPT"}) {
            if (is(tokens[i], keyword)) {
                return std::string_view::npos;
            }
        }
    }
    return columnsAt;
}
