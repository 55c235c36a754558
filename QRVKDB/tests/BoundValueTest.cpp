#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKDB/QRVKDBValue.h"
#include "QRVKDB/tests/TestDatabase.h"
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSchema = "CREATE TABLE t (DBL_ID double PRIMARY KEY, NUM_KIND integer, STR_NAME text, "
                                "BLOB_DATA blob)";

class BoundValueTest : public DatabaseTest
{
protected:
    void SetUp() override { Open(kSchema); }
};

} // namespace

// Each kind of value reaches the row as that kind, read back by the sqlite3 library's own handle.
TEST_F(BoundValueTest, EachKindIsStoredAsItself)
{
    const std::string bytes("a\0b'", 4);
    struct Case
    {
        QRVKDBValue value;
        const char* expected; // quote(), typeof()
    };
    const Case cases[] = {
        {QRVKDBValue(), "NULL null"},
        {QRVKDBValue::MfInteger(-7), "-7 integer"},
        {QRVKDBValue::MfReal(2.5), "2.5 real"},
        {QRVKDBValue::MfText("it's; DROP TABLE t"), "'it''s; DROP TABLE t' text"},
        {QRVKDBValue::MfText(""), "'' text"},
        {QRVKDBValue::MfBytes(bytes), "X'61006227' blob"},
        {QRVKDBValue::MfBytes({}), "X'' blob"},
    };
    double id = 0;
    for (const Case& c : cases) {
        ++id;
        const QRVKDBValue values[] = {QRVKDBValue::MfReal(id), c.value};
        m_connection->mfExecute("INSERT INTO t (DBL_ID, BLOB_DATA) VALUES (?, ?)", values);
        const CString sql = CString::Formatted(
            "SELECT quote(BLOB_DATA) || ' ' || typeof(BLOB_DATA) FROM t WHERE DBL_ID = %.1f", id);
        EXPECT_EQ(TestDatabase::Scalar(m_path, sql), c.expected) << "case " << id;
    }
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 't'"), "1");
}

TEST_F(BoundValueTest, ARecordsetReadsTheRowsOfItsValues)
{
    TestDatabase::Exec(m_path, "INSERT INTO t (DBL_ID, NUM_KIND, STR_NAME) VALUES (1, 1, 'one'), (2, 2, 'two'), "
                               "(3, 1, 'three')");
    const QRVKDBValue kind[] = {QRVKDBValue::MfInteger(1)};
    for (const int updatable : {0, 1}) {
        QRVKDBRecordset rows(m_connection);
        rows.mfOpenRecordset("SELECT DBL_ID, STR_NAME FROM t WHERE NUM_KIND = ? ORDER BY DBL_ID", updatable, kind);
        std::vector<std::string> names;
        for (; !rows.mfEOF(); rows.mfMoveNext()) {
            CString name;
            rows.mfGetValue("STR_NAME", name);
            names.push_back(name.str());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"one", "three"})) << "updatable " << updatable;
    }
}

// A text run for many rows is prepared once; the bindings of one run are not left for the next.
TEST_F(BoundValueTest, OneTextForManyRowsIsPreparedOnce)
{
    const uint64_t before = m_connection->mfGetPreparedCount();
    {
        QRVKDBTrans trans(m_connection);
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        for (int i = 1; i <= 100; ++i) {
            const std::string name = "name " + std::to_string(i);
            const QRVKDBValue values[] = {QRVKDBValue::MfReal(i), QRVKDBValue::MfText(name)};
            m_connection->mfExecute("INSERT INTO t (DBL_ID, STR_NAME) VALUES (?, ?)", values);
        }
        trans.mfCommitTrans();
    }
    // BEGIN IMMEDIATE, the INSERT, COMMIT.
    EXPECT_EQ(m_connection->mfGetPreparedCount() - before, 3u);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT COUNT(DISTINCT STR_NAME) FROM t"), "100");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_NAME FROM t WHERE DBL_ID = 77"), "name 77");
}

// Too few or too many values, or values for a text without parameters, are refused before the
// statement runs.
TEST_F(BoundValueTest, ACountThatDoesNotMatchIsRefusedBeforeItRuns)
{
    const QRVKDBValue one[] = {QRVKDBValue::MfReal(1)};
    const QRVKDBValue three[] = {QRVKDBValue::MfReal(1), QRVKDBValue::MfText("x"), QRVKDBValue::MfInteger(3)};
    EXPECT_THROW(m_connection->mfExecute("INSERT INTO t (DBL_ID, STR_NAME) VALUES (?, ?)", one), CComError);
    EXPECT_THROW(m_connection->mfExecute("INSERT INTO t (DBL_ID, STR_NAME) VALUES (?, ?)", three), CComError);
    EXPECT_THROW(m_connection->mfExecute("INSERT INTO t (DBL_ID) VALUES (5)", one), CComError);
    EXPECT_THROW(m_connection->mfExecute("INSERT INTO t (DBL_ID, STR_NAME) VALUES (?, ?)"), CComError);
    QRVKDBRecordset rows(m_connection);
    EXPECT_THROW(rows.mfOpenRecordset("SELECT * FROM t WHERE DBL_ID = ?", 0), CComError);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT COUNT(*) FROM t"), "0");
    // The connection goes on working.
    const QRVKDBValue two[] = {QRVKDBValue::MfReal(1), QRVKDBValue::MfText("x")};
    m_connection->mfExecute("INSERT INTO t (DBL_ID, STR_NAME) VALUES (?, ?)", two);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_NAME FROM t"), "x");
}

// A view outlives its statement only when its owner does: a string that dies with the call is
// refused when compiling, a named one or a view of one is taken.
template <class T> constexpr bool kTakesText = requires(T&& text)
{
    QRVKDBValue::MfText(std::forward<T>(text));
};
template <class T> constexpr bool kTakesBytes = requires(T&& text)
{
    QRVKDBValue::MfBytes(std::forward<T>(text));
};
static_assert(!kTakesText<std::string> && !kTakesText<CString> && !kTakesBytes<std::string> &&
              !kTakesBytes<CString>);
static_assert(kTakesText<std::string&> && kTakesText<const std::string&> && kTakesText<const CString&> &&
              kTakesText<std::string_view> && kTakesBytes<const std::string&>);
