// The reflection call: one serialised method call of the remote connection
// carried out on a handle, and the BSON body format of both directions.
#pragma once

#include <memory>

#include <bson/bson.h>

#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Utils::Reflect {

// The byte-array value of a parameter sub-type (0 to 6); none for another.
std::unique_ptr<Property> makeArrayProperty(int subType, int id, const CmdBuf& bytes, bool printable, bool user);

// Appends the array "p" of the list: one element document per value, with an
// empty key, members "t", "s", "n", then "np" and "u" when asked, then "v".
void serializeMethodProperties(bson_t* document, const Properties& list, bool withUser, bool withNonPrintable);

// Appends one value per usable element that the iterator walks. Elements of
// another kind, without an id or value, or of an unknown type are skipped; a
// byte array of an unknown sub-type fails with error 11 unless its id is
// already in the list.
void parseMethodProperties(bson_iter_t* iterator, Properties& list);

// Runs the request on the handle and writes the answer ("p" with the outputs,
// "f" with the written file when asked). Errors: 5 for bytes that are no
// document, 11 "Неизвестный метод" for a name outside the method table or a
// reflection call inside another; the invoked method's own error after the
// answer is complete.
void callMethod(void* handle, const CmdBuf& request, CmdBuf& answer);

}  // namespace Plix10::Utils::Reflect
