/* The environment a test program runs in. CTest hands each program the
 * variables its entry gives it; the build writes the same list into the
 * program, which takes those values for whatever the caller left unset
 * before anything of its own runs: run by hand from the build folder, it
 * finds the source tree, writes into its own home and keeps the background
 * links off, as it does under CTest, and its time limit holds. C, so that
 * the tests of the C interface stay C programs. */
#ifndef PLIX_TESTS_SUPPORT_PROGRAM_ENVIRONMENT_H
#define PLIX_TESTS_SUPPORT_PROGRAM_ENVIRONMENT_H

#ifdef __cplusplus
extern "C" {
#endif

struct plix_environment_default {
  const char* name; /* null ends the list */
  const char* value;
};

/* Sets every variable of the list that is not set yet, then arms the time
 * limit. Called by the program's generated list before main. */
void plix_take_environment(const struct plix_environment_default* defaults);

/* Arms the program's time limit of PLIX_TEST_TIME_LIMIT seconds (none
 * without the variable): a little before it runs out, the program writes
 * that it nearly reached it and what was still running, and ends with
 * status 1, before CTest ends it without a word on what hung. */
void plix_arm_time_limit(void);

/* What the time limit's message names as still running (a test, an input);
 * the text is copied. */
void plix_name_running_work(const char* text);

#ifdef __cplusplus
}
#endif

#endif
