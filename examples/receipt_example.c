/* How an application drives the cash register through the driver library:
 * connect, print a text and the cliché, sell two items paid in cash and
 * electronically (the shift opens on the way), ask whether the receipt
 * reached the fiscal storage and the paper, then run an X report and close
 * the shift. Every step prints its outcome; the program exits 0 only when
 * all of them succeeded. Usage: receipt_example [address [port]]. */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "libplix10.h"

static int failures = 0;

/* The step's outcome; a failure with the last error of the handle. */
static int report_step(libplix_handle handle, const char* what, int result) {
  if (result == 0) {
    printf("%s: успешно\n", what);
    return 0;
  }
  {
    int size = libplix_error_description(handle, NULL, 0);
    wchar_t* text = malloc(sizeof(wchar_t) * (size_t)(size > 0 ? size : 1));
    if (text != NULL) {
      text[0] = L'\0';
      libplix_error_description(handle, text, size);
    }
    printf("%s: ошибка %d, %ls\n", what, libplix_error_code(handle), text != NULL ? text : L"");
    free(text);
  }
  ++failures;
  return result;
}

static void register_item(libplix_handle handle, const wchar_t* name, double price, double quantity, const char* what) {
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, name);
  libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, price);
  libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, quantity);
  libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20);
  report_step(handle, what, libplix_registration(handle));
}

static void pay(libplix_handle handle, int type, double sum, const char* what) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, (unsigned)type);
  libplix_set_param_double(handle, LIBPLIX_PARAM_PAYMENT_SUM, sum);
  report_step(handle, what, libplix_payment(handle));
}

static void run_report(libplix_handle handle, int type, const char* what) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, (unsigned)type);
  report_step(handle, what, libplix_report(handle));
}

int main(int argc, char** argv) {
  libplix_handle handle = NULL;
  const char* address = argc > 1 ? argv[1] : "127.0.0.1";
  int port = argc > 2 ? atoi(argv[2]) : 5555;
  wchar_t settings[512];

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
  report_step(handle, "Настройки", libplix_set_settings(handle, settings));

  if (report_step(handle, "Подключение", libplix_open(handle)) == 0) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"Добро пожаловать!");
    report_step(handle, "Печать текста", libplix_print_text(handle));
    report_step(handle, "Печать клише", libplix_print_cliche(handle));
    libplix_set_param_str(handle, LIBPLIX_PARAM_BARCODE, L"https://example.org/check");
    libplix_set_param_int(handle, LIBPLIX_PARAM_BARCODE_TYPE, LIBPLIX_BT_QR);
    libplix_set_param_int(handle, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_CENTER);
    report_step(handle, "Печать QR-кода", libplix_print_barcode(handle));

    /* The cashier signs every fiscal document. */
    libplix_set_param_str(handle, 1021, L"Кассир Иванов И.");
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
    libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
    if (report_step(handle, "Открытие чека", libplix_open_receipt(handle)) == 0) {
      if (libplix_get_param_bool(handle, LIBPLIX_PARAM_SHIFT_AUTO_OPENED)) printf("Смена открыта автоматически\n");
      register_item(handle, L"Молоко 3,2%", 89.90, 2, "Позиция 1");
      register_item(handle, L"Хлеб бородинский", 54.50, 1, "Позиция 2");
      pay(handle, LIBPLIX_PT_CASH, 200.00, "Оплата наличными");
      pay(handle, LIBPLIX_PT_ELECTRONICALLY, 34.30, "Оплата безналичными");
      if (report_step(handle, "Закрытие чека", libplix_close_receipt(handle)) != 0) {
        libplix_cancel_receipt(handle);
      }
    }

    if (report_step(handle, "Проверка закрытия документа", libplix_check_document_closed(handle)) == 0) {
      int closed = libplix_get_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_CLOSED);
      int printed = libplix_get_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_PRINTED);
      printf("Документ закрыт: %s, напечатан: %s\n", closed ? "да" : "нет", printed ? "да" : "нет");
      if (!closed || !printed) {
        printf("Чек не дошёл до ФН или до бумаги\n");
        ++failures;
      }
    }

    run_report(handle, LIBPLIX_RT_X, "X-отчёт");
    libplix_set_param_str(handle, 1021, L"Кассир Иванов И.");
    run_report(handle, LIBPLIX_RT_CLOSE_SHIFT, "Закрытие смены");
  }

  libplix_close(handle);
  libplix_destroy(&handle);
  if (failures == 0) {
    printf("Все шаги выполнены\n");
  } else {
    printf("Шагов с ошибкой: %d\n", failures);
  }
  return failures == 0 ? 0 : 1;
}
