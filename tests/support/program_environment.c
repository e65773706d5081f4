#include "tests/support/program_environment.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Written by the program, read by the alarm handler: plain bytes, so that
 * the handler only calls what a signal handler may. */
static char running_work[512] = "the program has not started its work";
static char limit_text[32] = "";

static void copy_into(char* target, size_t size, const char* text) {
  size_t length = strlen(text);
  if (length > size - 1) length = size - 1;
  memcpy(target, text, length);
  target[length] = '\0';
}

static void write_text(const char* text) {
  const ssize_t written = write(STDERR_FILENO, text, strlen(text));
  (void)written;
}

static void on_time_limit(int signal_number) {
  (void)signal_number;
  write_text("\nTime limit of ");
  write_text(limit_text);
  write_text(" s nearly reached; still running: ");
  write_text(running_work);
  write_text("\n");
  _exit(1);
}

void plix_take_environment(const struct plix_environment_default* defaults) {
  for (; defaults->name; ++defaults) setenv(defaults->name, defaults->value, 0);
  plix_arm_time_limit();
}

/* The alarm goes off a little before the limit, so that the message is
 * still written. */
void plix_arm_time_limit(void) {
  const char* limit = getenv("PLIX_TEST_TIME_LIMIT");
  const long seconds = limit ? strtol(limit, NULL, 10) : 0;
  const long margin = seconds / 20 > 2 ? seconds / 20 : 2;
  if (seconds <= margin) return;
  snprintf(limit_text, sizeof limit_text, "%ld", seconds);
  signal(SIGALRM, on_time_limit);
  alarm((unsigned)(seconds - margin));
}

void plix_name_running_work(const char* text) { copy_into(running_work, sizeof running_work, text); }
