/* A caller that knows the driver only by its installed header and library. */
#include <stdio.h>

#include <libplix10.h>

int main(void) {
  printf("%s\n", libplix_get_version_string());
  return 0;
}
