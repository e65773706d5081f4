// The bodies of the remote-connection protocol: what the client writes and
// the readers of what the server answers. Every reader treats the body as
// hostile: a body that is not BSON, or lacks what it needs, is a driver error.
#pragma once

#include <string>

#include "driver/frame/settings.h"
#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Remote {

// {"v": "1", "s": the settings without the three that concern this client}.
Utils::CmdBuf connectData(const Settings& settings);
// {"k": key}.
Utils::CmdBuf mappingQuery(const std::wstring& key);

// The REQUEST body: "m", "w", "p" (inputs then user parameters, each with
// "np" and "u"), and "f" with the content of the input file of an upload.
Utils::CmdBuf requestData(const std::string& method, const Utils::Properties& in, const Utils::Properties& user,
                          bool download);

// Reads a RESPONSE body into the output list. Error 5 for a body that is no
// BSON, the server's code (15 when negative or missing) with its text; the
// outputs read stay either way. A download's content goes to `downloadPath`
// (when the server sent some); a file that cannot be written there is 155.
void readResponse(const Utils::CmdBuf& body, Utils::Properties& out, bool download, const std::wstring* downloadPath);

// A CONNECT ERROR body as the exception to throw (603 when it is no BSON).
[[noreturn]] void throwConnectError(const Utils::CmdBuf& body);

// The mapping of a MAPPING body as compact JSON text; error 603 (with its
// log line) when the body cannot be read.
std::wstring parseMappingData(const Utils::CmdBuf& body);

struct ServerInfo {
  std::wstring os;
  std::wstring version;
  std::wstring driver;
};
// A SERVER INFO body; 603 when it is no BSON, missing members stay empty.
ServerInfo parseServerInfo(const Utils::CmdBuf& body);

}  // namespace Plix10::FiscalPrinter::Remote
