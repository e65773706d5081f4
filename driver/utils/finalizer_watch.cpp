#include "driver/utils/finalizer_watch.h"

namespace Plix10::Utils {

namespace {

constexpr const char* kEngineFinKey = DUK_HIDDEN_SYMBOL("engineFin");
constexpr const char* kRegisteredKey = DUK_HIDDEN_SYMBOL("finalizerRegistered");

// Called as the engine's own: one argument reads the finalizer, two set it.
duk_ret_t watchedFin(duk_context* context) {
  const duk_idx_t arguments = duk_get_top(context);
  duk_push_current_function(context);
  if (arguments >= 2) {
    // Raised before the call: a failed one costs only a collection.
    duk_get_prop_string(context, -1, kRegisteredKey);
    *static_cast<bool*>(duk_get_pointer(context, -1)) = true;
    duk_pop(context);
  }
  duk_get_prop_string(context, -1, kEngineFinKey);
  duk_remove(context, -2);
  duk_insert(context, 0);
  duk_call(context, arguments);
  return 1;
}

void copyProperty(duk_context* context, const char* name) {
  // Stack: ... engineFin watched. Same value, same attributes (neither
  // writable nor enumerable, configurable, as for every function).
  duk_push_string(context, name);
  duk_get_prop_string(context, -3, name);
  duk_def_prop(context, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
}

}  // namespace

duk_ret_t watchFinalizers(duk_context* context, void* registered) {
  if (!duk_get_global_string(context, "Duktape") || !duk_is_object(context, -1)) return 0;
  duk_get_prop_string(context, -1, "fin");
  if (!duk_is_function(context, -1)) return 0;
  duk_push_c_function(context, watchedFin, DUK_VARARGS);
  copyProperty(context, "length");
  copyProperty(context, "name");
  duk_dup(context, -2);
  duk_put_prop_string(context, -2, kEngineFinKey);
  duk_push_pointer(context, registered);
  duk_put_prop_string(context, -2, kRegisteredKey);
  // Where the engine keeps its own: writable, configurable, not enumerable.
  duk_push_string(context, "fin");
  duk_insert(context, -2);
  duk_def_prop(context, -4,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
  return 0;
}

}  // namespace Plix10::Utils
