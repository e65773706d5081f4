// Bodies of the remote connection as JSON text for the log. No password
// reaches the log: the password parameter's value, members named like the
// settings passwords and such members inside texts of the body are shown
// empty, and documents nested beyond a sane depth are shown without members.
#pragma once

#include <string>

#include <bson/bson.h>

#include "driver/utils/cmd_buf.h"

namespace Plix10::Utils::BsonUtils {

// Relaxed extended JSON of the document.
std::string bsonToCString(const bson_t* document);
std::wstring bsonToString(const bson_t* document);
// The same for a document's bytes; "<invalid bson>" when they are none.
std::string bsonToCString(const CmdBuf& bytes);
std::wstring bsonToString(const CmdBuf& bytes);

}  // namespace Plix10::Utils::BsonUtils
