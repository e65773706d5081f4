// The register's registration reports ("d1" ... "aA" ... "d2"): when one
// closes, the storage keeps a new registration (its tags as 0x44 hands them
// out, its result block for 0x43) and the report holds those tags, while the
// register answers the new data in "31", "32" and "34" and is fiscal from
// then on. A re-registration keeps what it is not given (the registration
// number and the user's taxpayer number of a change of parameters).
#pragma once

#include "tools/p5sim/command_codec.h"

namespace P5Sim {

struct RegisterState;
struct FnDocument;

// "d1" opened a registration report: its format-version field and the
// first of the tags that the report collects.
void beginRegistrationReport(RegisterState& state, const Command& opening);

// The report has been stored as `report`: fills its tags and makes its
// registration the register's current one.
void closeRegistrationReport(RegisterState& state, FnDocument& report);

// A register whose storage has never been registered, as it leaves the
// factory: not fiscal, no registration, "32" counting none.
void makeUnregistered(RegisterState& state);

}  // namespace P5Sim
