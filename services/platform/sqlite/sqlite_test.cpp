#include <sys/stat.h>

#include <gtest/gtest.h>

#include "services/platform/sqlite/sqlite_connection.h"
#include "services/platform/sqlite/sqlite_error.h"
#include "services/platform/sqlite/sqlite_transaction.h"
#include "services/testkit/test_folder.h"

namespace Plix10::Services::Sqlite {
namespace {

std::filesystem::path freshFile(const std::string& name) {
  return Testing::freshTestFolder("sqlite-" + name) / "test.db";
}

std::unique_ptr<Connection> openOrFail(const std::filesystem::path& file, const OpenOptions& options = {}) {
  auto opened = Connection::open(file, options);
  EXPECT_TRUE(opened.ok()) << errorText(opened.error());
  return opened.ok() ? std::move(*opened) : nullptr;
}

// The first column of the first row as text, "<none>" without a row.
std::string firstText(Connection& db, const std::string& sql) {
  auto query = db.prepare(sql);
  if (!query) return "<" + errorText(query.error()) + ">";
  return (*query)->step() ? (*query)->text(0) : "<none>";
}

int codeOf(const Error& error) {
  auto sqlite = errorAs<SqliteError>(error);
  return sqlite ? sqlite->code() : -1;
}

mode_t modeOf(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 07777;
  return info.st_mode & 0777;
}

TEST(SqliteConnection, OpensWithTheCallersPragmasAndMode) {
  // A umask that would let anyone read what is not made owner-only.
  struct OpenUmask {
    mode_t before = ::umask(0);
    ~OpenUmask() { ::umask(before); }
  } openUmask;
  const auto file = freshFile("pragmas");
  auto db = openOrFail(file, {.pragmas = "pragma user_version = 7; pragma foreign_keys = ON;", .ownerOnly = true});
  ASSERT_TRUE(db);
  EXPECT_EQ(firstText(*db, "pragma user_version"), "7");
  EXPECT_EQ(firstText(*db, "pragma foreign_keys"), "1");
  EXPECT_EQ(modeOf(file), 0600u);
  // The journal of a write takes the file's mode.
  ASSERT_FALSE(db->exec("create table t(x); begin; insert into t values (1);"));
  EXPECT_EQ(modeOf(file.string() + "-journal"), 0600u);
  ASSERT_FALSE(db->exec("commit"));

  // Pragmas are the caller's: a plain opening sets none.
  auto plain = openOrFail(freshFile("plain"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(firstText(*plain, "pragma foreign_keys"), "0");
}

TEST(SqliteConnection, FailedOpeningsAreSqliteErrors) {
  auto missingFolder = Connection::open(freshFile("missing").parent_path() / "no" / "such" / "test.db");
  ASSERT_FALSE(missingFolder.ok());
  EXPECT_EQ(codeOf(missingFolder.error()), 14);  // SQLITE_CANTOPEN
  EXPECT_EQ(errorText(missingFolder.error()), "unable to open database file");

  auto badPragma = Connection::open(freshFile("bad-pragma"), {.pragmas = "pragma user_version = 1; selec 1"});
  ASSERT_FALSE(badPragma.ok());
  EXPECT_EQ(codeOf(badPragma.error()), 1);  // SQLITE_ERROR
  EXPECT_EQ(errorText(badPragma.error()), "near \"selec\": syntax error");
}

TEST(SqliteStatement, BindsAndReadsEachType) {
  auto db = openOrFail(freshFile("types"));
  ASSERT_TRUE(db);
  ASSERT_FALSE(db->exec("create table t (a, b, c, d, e, f, g, h)"));
  auto insert = db->prepare("insert into t values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  ASSERT_TRUE(insert.ok()) << errorText(insert.error());
  Statement& row = **insert;
  EXPECT_EQ(row.parameterCount(), 8);
  row.bind(1, int64_t{-9007199254740993})
      .bind(2, std::string("Ошибка\0tail", 16))
      .bind(3, std::nullopt)
      .bind(4, std::optional<std::string>("set"))
      .bind(5, std::optional<std::string>())
      .bindValue(6, Value(2.5))
      .bindValue(7, Value(true))
      .bindValue(8, Value());
  EXPECT_FALSE(row.step());
  ASSERT_FALSE(row.error()) << errorText(row.error());
  EXPECT_EQ(db->changes(), 1);
  EXPECT_EQ(db->lastInsertId(), 1);

  auto read = db->prepare("select a, b, c, d, e, f, g, h from t");
  ASSERT_TRUE(read.ok());
  Statement& got = **read;
  ASSERT_TRUE(got.step());
  EXPECT_EQ(got.columnCount(), 8);
  EXPECT_EQ(got.columnName(5), "f");
  const ColumnType kTypes[] = {ColumnType::Integer, ColumnType::Text,  ColumnType::Null,    ColumnType::Text,
                               ColumnType::Null,    ColumnType::Float, ColumnType::Integer, ColumnType::Null};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got.type(i), kTypes[i]) << i;
  EXPECT_EQ(got.integer(0), -9007199254740993);
  EXPECT_EQ(got.text(1), std::string("Ошибка\0tail", 16));
  EXPECT_TRUE(got.isNull(2));
  EXPECT_EQ(got.text(2), "");
  EXPECT_EQ(got.text(3), "set");
  EXPECT_EQ(got.real(5), 2.5);
  EXPECT_EQ(got.integer(6), 1);
  EXPECT_FALSE(got.step());
  EXPECT_FALSE(got.error());
}

TEST(SqliteStatement, FailuresAreKeptAndResetUnbinds) {
  auto db = openOrFail(freshFile("failures"));
  ASSERT_TRUE(db);
  ASSERT_FALSE(db->exec("create table t (k integer primary key, v text unique)"));

  auto noTable = db->prepare("select * from missing");
  ASSERT_FALSE(noTable.ok());
  EXPECT_EQ(errorText(noTable.error()), "no such table: missing");
  EXPECT_EQ(codeOf(noTable.error()), 1);

  auto insert = db->prepare("insert into t (v) values (?1)");
  ASSERT_TRUE(insert.ok());
  (*insert)->bind(1, std::string("x")).step();
  ASSERT_FALSE((*insert)->error());
  // reset unbinds: the value is NULL, which "unique" lets in again.
  (*insert)->reset();
  (*insert)->step();
  ASSERT_FALSE((*insert)->error());
  EXPECT_EQ(firstText(*db, "select count(*) from t where v is null"), "1");

  (*insert)->reset();
  (*insert)->bind(1, std::string("x")).step();
  EXPECT_EQ(errorText((*insert)->error()), "UNIQUE constraint failed: t.v");
  EXPECT_EQ(codeOf((*insert)->error()), 19);  // SQLITE_CONSTRAINT
  // The first failure stays the statement's error.
  (*insert)->reset();
  (*insert)->bind(1, std::string("y")).step();
  EXPECT_EQ(errorText((*insert)->error()), "UNIQUE constraint failed: t.v");

  // A binding out of range is kept, and the statement does not run.
  auto other = db->prepare("insert into t (v) values (?1)");
  ASSERT_TRUE(other.ok());
  (*other)->bind(2, std::string("z")).step();
  EXPECT_EQ(codeOf((*other)->error()), 25);  // SQLITE_RANGE
  EXPECT_EQ(firstText(*db, "select count(*) from t"), "2");
}

TEST(SqliteStatement, ExtendedResultCodesWhenTheCallerAsks) {
  OpenOptions extended;
  extended.extendedResultCodes = true;
  auto db = openOrFail(freshFile("extended"), extended);
  ASSERT_TRUE(db);
  ASSERT_FALSE(db->exec("create table t (v text unique); insert into t values ('x')"));
  auto insert = db->prepare("insert into t values ('x')");
  ASSERT_TRUE(insert.ok());
  (*insert)->step();
  EXPECT_EQ(codeOf((*insert)->error()), 2067);  // SQLITE_CONSTRAINT_UNIQUE
  EXPECT_EQ(codeOf(db->exec("insert into t values ('x')")), 2067);
}

TEST(SqliteTransaction, CommitsKeepsAndEveryOtherEndRollsBack) {
  const auto file = freshFile("transactions");
  auto db = openOrFail(file, {.pragmas = "pragma foreign_keys = ON"});
  auto other = openOrFail(file);
  ASSERT_TRUE(db && other);
  ASSERT_FALSE(db->exec("create table p (id integer primary key); create table c (p integer references p(id))"));

  {
    Transaction tx(*db);
    ASSERT_FALSE(tx.begin());
    ASSERT_FALSE(db->exec("insert into p values (1)"));
    // Not seen by another connection before the commit.
    EXPECT_EQ(firstText(*other, "select count(*) from p"), "0");
    EXPECT_FALSE(tx.commit());
  }
  EXPECT_EQ(firstText(*other, "select count(*) from p"), "1");

  {
    Transaction tx(*db);
    ASSERT_FALSE(tx.begin());
    ASSERT_FALSE(db->exec("insert into p values (2)"));
  }  // the guard goes without a commit
  {
    Transaction tx(*db);
    ASSERT_FALSE(tx.begin());
    ASSERT_FALSE(db->exec("insert into p values (3)"));
    EXPECT_FALSE(tx.rollback());
  }
  EXPECT_EQ(firstText(*db, "select group_concat(id) from p"), "1");

  // A commit refused by a deferred foreign key ends the transaction too:
  // the next one begins on the same connection.
  {
    Transaction tx(*db);
    ASSERT_FALSE(tx.begin());
    ASSERT_FALSE(db->exec("pragma defer_foreign_keys = ON; insert into c values (9)"));
    const Error refused = tx.commit();
    EXPECT_EQ(errorText(refused), "FOREIGN KEY constraint failed");
  }
  Transaction next(*db);
  EXPECT_FALSE(next.begin());
  EXPECT_FALSE(next.commit());
  EXPECT_EQ(firstText(*db, "select count(*) from c"), "0");
}

}  // namespace
}  // namespace Plix10::Services::Sqlite
