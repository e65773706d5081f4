/* How an application drives the cash register through the driver library:
 * make a handle, give it its settings, connect, call an operation and read
 * the last error. Usage: receipt_example [address [port]]. */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "libplix10.h"

/* The last error of the handle, read by the size the driver asks for. */
static void print_last_error(libplix_handle handle, const char *what) {
  int size = libplix_error_description(handle, NULL, 0);
  wchar_t *text = malloc(sizeof(wchar_t) * (size_t)(size > 0 ? size : 1));
  if (text == NULL) return;
  text[0] = L'\0';
  libplix_error_description(handle, text, size);
  printf("%s: код %d, %ls\n", what, libplix_error_code(handle), text);
  free(text);
}

int main(int argc, char **argv) {
  libplix_handle handle = NULL;
  const char *address = argc > 1 ? argv[1] : "127.0.0.1";
  int port = argc > 2 ? atoi(argv[2]) : 5555;
  wchar_t settings[512];
  wchar_t value[64];

  setlocale(LC_ALL, "");
  printf("Версия драйвера: %s\n", libplix_get_version_string());

  if (libplix_create_with_id(&handle, L"example") != 0) {
    fprintf(stderr, "Не удалось создать объект драйвера\n");
    return 1;
  }

  /* The register on TCP/IP; the address may be given on the command line. */
  swprintf(settings, sizeof settings / sizeof settings[0],
           L"{\"" LIBPLIX_SETTING_MODEL L"\":%d,\"" LIBPLIX_SETTING_PORT L"\":%d,\"" LIBPLIX_SETTING_IPADDRESS
           L"\":\"%s\",\"" LIBPLIX_SETTING_IPPORT L"\":%d}",
           500, 2, address, port);
  if (libplix_set_settings(handle, settings) != 0) print_last_error(handle, "Настройки");
  if (libplix_get_single_setting(handle, LIBPLIX_SETTING_IPADDRESS, value, 64) > 0)
    printf("Адрес ККТ: %ls\n", value);
  print_last_error(handle, "После настройки");

  /* Connect: the driver probes the port and starts the register it finds. */
  if (libplix_open(handle) == 0) {
    printf("Соединение с ККТ установлено\n");
  } else {
    print_last_error(handle, "Подключение");
  }

  /* An operation reports why it could not run when it fails. */
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"Пример строки");
  if (libplix_print_text(handle) != 0) print_last_error(handle, "Печать текста");

  libplix_close(handle);

  libplix_destroy(&handle);
  return 0;
}
