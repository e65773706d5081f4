/* The add-in's flat functions called from C through its header, against
 * the fake driver named by PLIX10_INSTALL_DIR. */
#include <string.h>
#include <wchar.h>

#include "addin1c/component/plix10_1c.h"
#include "tests/capi/check.h"

/* Shared by all calls made through the helper below: each one overwrites the last result, so a
   result must be compared before the next call. The extra element leaves room for the terminator. */
static wchar_t out[PLIX10_1C_RESULT_CHARS + 1];

static const wchar_t* call(void* component, const wchar_t* method, const wchar_t* params, long count) {
  /* Clearing first keeps a call that writes nothing from passing on the previous call's text. */
  wmemset(out, 0, PLIX10_1C_RESULT_CHARS + 1);
  CHECK(ClCallAsFunc(component, ClFindMethod(component, method), out, params, count));
  return out;
}

int main(void) {
  void* component = NULL;
  CHECK_WSTR(ClGetClassNames(), L"QUEN_KKT_1C_V10_X");
  CHECK_INT(ClSetPlatformCapabilities(7), 1);
  CHECK_INT(ClGetClassObject(ClGetClassNames(), &component), 1);
  CHECK(component != NULL);
  if (!component) return check_report();
  /* Without a connection initialisation reports failure, yet the component still answers
     everything that follows. */
  CHECK(!ClInit(component, NULL));
  CHECK_INT(ClGetInfo(component), 2000);
  CHECK_INT(ClGetNProps(component), 0);
  CHECK_INT(ClFindProp(component, L"Any"), -1);
  CHECK_WSTR(ClGetPropName(component, 0, 0), L"");
  CHECK_INT(ClGetNMethods(component), 36);
  CHECK_INT(ClFindMethod(component, L"Подключить"), 5);
  CHECK_WSTR(ClGetMethodName(component, 6, 0), L"Close");
  CHECK_INT(ClGetNParams(component, 34), 5);
  CHECK(ClHasRetVal(component, 0));
  ClSetLocale(component, L"ru");

  CHECK_WSTR(call(component, L"GetInterfaceRevision", L"[]", 0), L"[4007]\n");
  CHECK_WSTR(call(component, L"SetParameter", L"[\"DisconnectIfEOT\", \"true\"]", 2),
             L"[true,\"DisconnectIfEOT\",\"true\"]\n");
  CHECK_WSTR(call(component, L"Open", L"[\"\"]", 1), L"[true,\"QUEN_KKT_1C_V10_X#0\"]\n");
  CHECK_WSTR(call(component, L"Close", L"[\"QUEN_KKT_1C_V10_X#0\"]", 1), L"[true,\"QUEN_KKT_1C_V10_X#0\"]\n");
  /* The first Close released the device, so the same id now gives false while still being echoed.
     The next call reads the error this leaves, code 15. */
  CHECK_WSTR(call(component, L"Close", L"[\"QUEN_KKT_1C_V10_X#0\"]", 1), L"[false,\"QUEN_KKT_1C_V10_X#0\"]\n");
  CHECK_WSTR(call(component, L"GetLastError", L"[\"\"]", 1), L"[15,\"Устройство не найдено\"]\n");

  ClDone(component);
  CHECK_INT(ClDestroyObject(&component), 0);
  CHECK(component == NULL);
  /* The first destruction nulled the pointer through its address, so this one receives null and
     answers -1 instead of 0. */
  CHECK_INT(ClDestroyObject(&component), -1);
  return check_report();
}
