/* A tiny assertion kit for C tests of the driver library. */
#ifndef PLIX_TESTS_CHECK_H
#define PLIX_TESTS_CHECK_H

#include <stdio.h>
#include <wchar.h>

/* Being static in a header, the counters exist once per including C file, so check_report must be
   called from the file whose checks it totals. */
static int check_failures = 0;
static int check_passes = 0;

/* The do-while makes the macro a single statement, so it fits an unbraced if/else. A failed check
   is counted and printed but does not stop the test. */
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (condition) {                                                                \
      ++check_passes;                                                               \
    } else {                                                                        \
      ++check_failures;                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                               \
  } while (0)

/* Each argument is evaluated once, so a call with side effects can be passed. Widening to long
   long keeps int -1 and unsigned 4294967295 apart. A fraction is cut off, so doubles need scaling
   first, and the arguments must not use the names check_a or check_e. */
#define CHECK_INT(actual, expected)                                                                         \
  do {                                                                                                      \
    long long check_a = (long long)(actual), check_e = (long long)(expected);                               \
    if (check_a == check_e) {                                                                               \
      ++check_passes;                                                                                       \
    } else {                                                                                                \
      ++check_failures;                                                                                     \
      fprintf(stderr, "%s:%d: %s is %lld, expected %lld\n", __FILE__, __LINE__, #actual, check_a, check_e); \
    }                                                                                                       \
  } while (0)

/* Both texts must be non-null and terminated; a failure prints the expression, not the two texts. */
#define CHECK_WSTR(actual, expected) CHECK(wcscmp((actual), (expected)) == 0)

/* The closing line, then the exit code. */
static int check_report(void) {
  printf("%d passed, %d failed\n", check_passes, check_failures);
  return check_failures == 0 ? 0 : 1;
}

#endif
