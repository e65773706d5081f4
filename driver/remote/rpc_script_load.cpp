// The script load of the remote-connection device: the user's task scripts
// and library modules of the ScriptsPath folder become the handle's uploaded
// scripts, so that JSON tasks run here find them.
#include <fstream>
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/platform/os_files.h"
#include "driver/remote/rpc_fiscal_printer.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

// The text with a line feed after every line; none for a file that cannot
// be opened or holds no line.
bool readScript(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  std::string line;
  bool any = false;
  while (std::getline(file, line)) {
    text += line;
    text += '\n';
    any = true;
  }
  return any;
}

}  // namespace

void RPCFiscalPrinter::loadJsonScripts(const Utils::Properties&, Utils::Properties& out,
                                       const Utils::Properties& user) {
  scriptsPath_ = settings().ScriptsPath;
  // The listing of an empty folder name would be the host process's working
  // folder, which is no place to take scripts from.
  if (scriptsPath_.empty()) return;
  const std::string folder = Utils::Encodings::wstr_to_utf8(scriptsPath_);
  for (const Utils::Path& entry : Utils::OSUtils::listFiles(Utils::Path(scriptsPath_), L"js")) {
    const std::string fileName = entry.text();
    std::string text;
    if (!readScript(folder + "/" + fileName, text)) continue;
    std::string name = fileName.substr(0, fileName.find('.'));
    int type = LIBPLIX_SCRIPT_LIBRARY;
    const size_t task = name.find("json_");
    if (task != std::string::npos) {
      name = name.substr(task + 5);
      type = LIBPLIX_SCRIPT_JSON;
    }
    OwnedProperties upload;
    upload.append(
        std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_SCRIPT_CODE, Utils::Encodings::utf8_to_wstr(text)));
    upload.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SCRIPT_TYPE, type));
    upload.append(
        std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_SCRIPT_NAME, Utils::Encodings::utf8_to_wstr(name)));
    uploadDriverScript(upload, out, user);
  }
}

}  // namespace Plix10::FiscalPrinter::Remote
