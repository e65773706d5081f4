/*
 * Runs small scripts in the fixture's script context and compares the text of their results. One
 * test covers Result, the number conversions and sleep; the other covers the file functions on
 * real files in the fixture's folder, including failures, which must arrive as -1 or null.
 */
#include "driver/scripts/utility_globals.h"

#include <gtest/gtest.h>

#include "driver/scripts/script_engine_test_support.h"

namespace Plix10::Scripts {
namespace {

using Testing::ScriptContextTest;

TEST_F(ScriptContextTest, ResultAndNumberGlobals) {
  struct Case {
    const wchar_t* code;
    const wchar_t* want;
  };
  const Case kCases[] = {
      {L"return JSON.stringify(new Result(0, ''));", L"{\"error\":0,\"isError\":false,\"errorDescription\":\"\"}"},
      {L"return new Result(2.5, 'x').isError + ',' + new Result(0.5, 'x').isError;", L"true,false"},
      {L"return Object.keys(Result.prototype).length;", L"0"},
      {L"return new Result(0, '').events === undefined && Result.prototype.error === 0;", L"true"},
      {L"try { new Result(1); } catch (e) { return e.name; }", L"TypeError"},
      {L"try { Result(0, ''); } catch (e) { return e.name; }", L"TypeError"},
      {L"try { File(null, 'x'); } catch (e) { return e.name; }", L"TypeError"},
      {L"return ToUInt32(-1);", L"4294967295"},
      {L"return ToUInt32();", L"0"},
      {L"return ToUInt16(65537);", L"1"},
      {L"return ToUInt16('70000');", L"4464"},
      {L"sleep(1); return 'slept';", L"slept"},
      {L"try { sleep('5'); } catch (e) { return e.name; }", L"TypeError"},
  };
  // The script is printed with a mismatch, since all cases share this one assertion.
  for (const auto& c : kCases) EXPECT_EQ(exec(c.code), c.want) << c.code;
}

TEST_F(ScriptContextTest, FileRoutines) {
  folder.write("two.txt", "a\nb");
  // The first line fills one 31-character fgets piece exactly, so its line feed arrives alone in
  // the next. The second needs several pieces and counts 71 with its CR, and the last ends without
  // a line feed.
  folder.write("long.txt", std::string(31, 'x') + "\n" + std::string(70, 'y') + "\r\n" + std::string(31, 'z'));
  // The explicit length 5 keeps the embedded NUL and what follows it; FileReadAll must stop at
  // "ab".
  folder.write("nul.txt", std::string("ab\0cd", 5));
  const std::wstring dir = folder.wide() + L"/";
  struct Case {
    // An owning string, because the folder's path is joined in at run time.
    std::wstring code;
    const wchar_t* want;
  };
  const Case kCases[] = {
      {L"var f = FileOpen('" + dir +
           L"missing', 'r');"
           L"return [f.isValid, FileReadLine(f), FileReadAll(f), FileWrite(f, 'x'), FileClose(f)];",
       L"[false,null,null,-1,-1]"},
      {L"var f = FileOpen('" + dir +
           L"two.txt', 'r');"
           L"return [FileReadLine(f), FileReadLine(f), FileReadLine(f), FileReadAll(f), FileClose(f), FileClose(f)];",
       L"[\"a\",\"b\",null,\"a\\nb\",0,-1]"},
      {L"var f = FileOpen('" + dir +
           L"long.txt', 'r');"
           L"return [FileReadLine(f).length, FileReadLine(f).length, FileReadLine(f).length, FileReadLine(f)];",
       L"[31,71,31,null]"},
      {L"var f = FileOpen('" + dir + L"nul.txt', 'r'); return FileReadAll(f);", L"ab"},
      {L"var f = FileOpen('" + dir +
           L"новый.txt', 'w'); var w = FileWrite(f, 'строка'); FileClose(f);"
           L"f = FileOpen('" +
           dir +
           L"новый.txt', 'r'); var all = FileReadAll(f); FileClose(f);"
           L"return [w, all, f.fileName === '" +
           dir + L"новый.txt', RenameFile('" + dir + L"новый.txt', '" + dir + L"b.txt'), RemoveFile('" + dir +
           L"b.txt'), RemoveFile('" + dir + L"b.txt')];",
       L"[0,\"строка\",true,0,0,-1]"},
      {L"var f = FileOpen('" + dir + L"two.txt', 'r'); var keys = Object.keys(f); FileClose(f); return keys;",
       L"[\"isValid\",\"fileName\"]"},
  };
  // The cases share one folder and run in order: two.txt is only read, so the last case can open
  // it again, and the case that creates a file also renames and removes it. That last case also
  // shows that the hidden stream property stays out of Object.keys.
  for (const auto& c : kCases) EXPECT_EQ(exec(c.code), c.want) << c.code;
}

}  // namespace
}  // namespace Plix10::Scripts
