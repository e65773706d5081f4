/*
 * Runs the logger against real files and captured output, and checks both ways it can end a
 * caller's flow. Ordinary lines must look the same on standard output and in the file. Panic is
 * checked once as a caught fault and once uncaught, and Fatal in a child process whose log file
 * the parent then reads.
 */
#include "korvel/pkg/logger/web_logger.h"

#include <regex>

#include <gtest/gtest.h>

#include "korvel/pkg/logger/log_capture.h"
#include "korvel/pkg/logger/stop_expectation.h"
#include "services/platform/error.h"
#include "services/testkit/test_folder.h"

namespace Korvel::Logging {
namespace {

using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

std::filesystem::path onlyFileIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  // No file and several files both give an empty path, so one check by the caller covers both.
  return files.size() == 1 ? files.front() : std::filesystem::path();
}

TEST(WebLogger, WritesEachLineToStandardOutputAndTheDailyFileWithTheLocalTimeInFront) {
  const auto folder = freshTestFolder("logger_daily") / "logs";
  testing::internal::CaptureStdout();
  {
    // The inner scope destroys the logger before its output and file are read.
    WebLogger logger(folder);
    logger.Println("Оптимизация БД...");
    logger.Printf("Ошибка - %s (%d)", "нет", 7);
  }
  const std::string shown = testing::internal::GetCapturedStdout();
  const auto file = onlyFileIn(folder);
  ASSERT_FALSE(file.empty());
  // The daily sink puts the date between the name's stem and its extension.
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(korvel_\d{4}-\d\d-\d\d\.log)"))) << file;
  const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} Оптимизация БД\.\.\.\n)"
                        R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} Ошибка - нет \(7\)\n)");
  // regex_match must cover the whole text, so an extra or missing line fails too.
  EXPECT_TRUE(std::regex_match(readFileText(file), line)) << readFileText(file);
  EXPECT_TRUE(std::regex_match(shown, line)) << shown;
}

TEST(WebLogger, PanicWritesTheLineAndAbortsTheFlowWithAFault) {
  LogCapture capture;
  try {
    Logger().Panicf("Не удалось открыть БД - %s", "disk I/O error");
    // Reached only if Panicf came back without throwing.
    FAIL() << "returned";
  } catch (const Plix10::Services::Fault& fault) {
    EXPECT_EQ(fault.text(), "Не удалось открыть БД - disk I/O error");
  }
  EXPECT_TRUE(capture.contains("Не удалось открыть БД - disk I/O error"));
}

TEST(WebLoggerDeathTest, FatalWritesTheLineThenExitsWithStatusOne) {
  const auto folder = freshTestFolder("logger_fatal");
  EXPECT_EXIT(
      {
        WebLogger logger(folder);
        logger.Fatalf("Ошибка %s", "чтения");
      },
      testing::ExitedWithCode(1), "");
  // The leading space belongs to the time prefix, so the line must be complete up to its line end.
  EXPECT_NE(readFileText(onlyFileIn(folder)).find(" Ошибка чтения\n"), std::string::npos);
}

TEST(WebLoggerDeathTest, AnUncaughtPanicStopsTheProgram) {
  EXPECT_STOPS(Logger().Panic("can't get db path"), "can't get db path");
}

}  // namespace
}  // namespace Korvel::Logging
