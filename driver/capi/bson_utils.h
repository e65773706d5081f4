// Bodies of the remote connection as JSON text for the log. The password
// parameter's value never reaches the log: it is shown empty.
#pragma once

#include <bson/bson.h>

#include <string>

#include "driver/utils/cmd_buf.h"

namespace Plix10::Utils::BsonUtils {

// Relaxed extended JSON of the document.
std::string bsonToCString(const bson_t* document);
std::wstring bsonToString(const bson_t* document);
// The same for a document's bytes; "<invalid bson>" when they are none.
std::string bsonToCString(const CmdBuf& bytes);
std::wstring bsonToString(const CmdBuf& bytes);

}  // namespace Plix10::Utils::BsonUtils
