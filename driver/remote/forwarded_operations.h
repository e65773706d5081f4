// Which device operations the two remote devices send to their peer, taken
// from the one operation list: every operation the stub device leaves to a
// concrete device (STUB, NOOP, ABSTRACT) goes to the peer under the name of
// its exported C function; of the operations the base device carries, the
// Android device sends the few its service runs itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/params/properties.h"

// PLIX_REMOTE_FORWARDS_<stub>(x): x for the rows that are forwarded whole.
#define PLIX_REMOTE_FORWARDS_STUB(x) x
#define PLIX_REMOTE_FORWARDS_NOOP(x) x
#define PLIX_REMOTE_FORWARDS_ABSTRACT(x) x
#define PLIX_REMOTE_FORWARDS_BASE(x)
// PLIX_REMOTE_BASE_<stub>(x): x for the rows of the base device.
#define PLIX_REMOTE_BASE_STUB(x)
#define PLIX_REMOTE_BASE_NOOP(x)
#define PLIX_REMOTE_BASE_ABSTRACT(x)
#define PLIX_REMOTE_BASE_BASE(x) x

namespace Plix10::FiscalPrinter::Remote {

// What the Android device does with an operation of the base device.
enum class AndroidBaseRule {
  Local,           // the base device runs it here
  Forward,         // always sent to the service
  RemoteCallFlag,  // sent when LIBPLIX_PARAM_REMOTE_CALL is true
  GuiMappingKey,   // sent for the key "GuiParametersMapping" (last key; none: error 8)
};
AndroidBaseRule androidBaseRule(std::string_view operation);
// Whether the rule sends this call; may throw the missing-key error.
bool androidSends(AndroidBaseRule rule, const Utils::Properties& in);

// The key of a settings-mapping call: the last LIBPLIX_PARAM_MAPPING_KEY;
// error 8 for that parameter when there is none.
std::wstring lastMappingKey(const Utils::Properties& in);
// Whether the input list asks for a remote call (LIBPLIX_PARAM_REMOTE_CALL true).
bool isRemoteCall(const Utils::Properties& in);

// The method names each device may send, in the interface's order.
std::vector<std::string> rpcForwardedMethods();
std::vector<std::string> androidForwardedMethods();

inline constexpr const wchar_t* kGuiParametersMapping = L"GuiParametersMapping";

}  // namespace Plix10::FiscalPrinter::Remote
