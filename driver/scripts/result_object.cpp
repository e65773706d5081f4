/*
 * Defines the script constructor Result, which copies its four arguments into own properties and
 * derives isError from the code. The prototype carries defaults for the same five names, which
 * every constructed object shadows.
 */
#include "driver/scripts/result_object.h"

#include "driver/scripts/engine_calls.h"

namespace Plix10::Scripts {

namespace {

// Plain engine calls only: an engine error unwinds over this frame.
duk_ret_t constructResult(duk_context* context) {
  if (!duk_is_constructor_call(context))
    return duk_error(context, DUK_ERR_TYPE_ERROR, "Result must be called with new");
  duk_require_number(context, 0);
  duk_require_string(context, 1);
  // The conversion also replaces the argument in place, so error is stored as a whole number: 2.7
  // becomes 2, and 0.5 becomes 0 with isError false.
  const bool isError = duk_to_int(context, 0) != 0 ? true : false;
  duk_push_this(context);
  duk_dup(context, 0);
  duk_put_prop_string(context, -2, "error");
  duk_push_boolean(context, isError);
  duk_put_prop_string(context, -2, "isError");
  duk_dup(context, 1);
  duk_put_prop_string(context, -2, "errorDescription");
  duk_dup(context, 2);
  duk_put_prop_string(context, -2, "result");
  duk_dup(context, 3);
  duk_put_prop_string(context, -2, "events");
  // Returning no value makes new yield the object just filled.
  return 0;
}

// Expects the value on top of the stack. Defaults must stay writable, because an inherited
// read-only property would block the constructor's assignments.
void defineDefault(duk_context* context, const char* name) {
  // Defaults are writable but neither enumerable nor configurable.
  defineValue(context, name, DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
}

}  // namespace

void createResultObject(duk_context* context) {
  // The fixed count of four pads omitted arguments with undefined.
  duk_push_c_function(context, constructResult, 4);
  duk_push_object(context);
  duk_push_int(context, 0);
  defineDefault(context, "error");
  duk_push_string(context, "");
  defineDefault(context, "errorDescription");
  duk_push_false(context);
  defineDefault(context, "isError");
  duk_push_object(context);
  defineDefault(context, "result");
  duk_push_object(context);
  defineDefault(context, "events");
  duk_put_prop_string(context, -2, "prototype");
  duk_put_global_string(context, "Result");
}

}  // namespace Plix10::Scripts
