// Death tests of the paths that stop the program: the statement runs where
// nothing catches a fault, as at the web server's start-up, so a fault ends
// the process with its text on standard error.
#pragma once

#include <gtest/gtest.h>

#define EXPECT_STOPS(statement, pattern) EXPECT_DEATH([&]() noexcept { statement; }(), pattern)
