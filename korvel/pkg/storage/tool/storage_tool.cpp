// Runs one storage operation by hand on a data folder's database, after
// constructing the storage as the web server does at its start (migration,
// upgrades, vacuum and device trim, with their log lines):
//   korvel-storage <data folder> devices
//   korvel-storage <data folder> queue <device id>
//   korvel-storage <data folder> users
//   korvel-storage <data folder> add-user <name> <password hash>
//   korvel-storage <data folder> delete-user <name>
// It prints the records as JSON, one a line, and ends with status 0, or
// prints the error on standard error and ends with status 1.
#include <cstdio>
#include <string>
#include <vector>

#include "korvel/pkg/common/records_json.h"
#include "korvel/pkg/storage/construction.h"

namespace {

using namespace Korvel::Storage;
using Plix10::Services::errorText;

int usage() {
  std::fprintf(stderr,
               "usage: korvel-storage <data folder> devices | queue <device id> | users | "
               "add-user <name> <hash> | delete-user <name>\n");
  return 2;
}

int failed(const Error& error) {
  std::fprintf(stderr, "%s\n", errorText(error).c_str());
  return 1;
}

void printLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  const std::string& command = args[1];
  const bool known = (command == "devices" && args.size() == 2) || (command == "queue" && args.size() == 3) ||
                     (command == "users" && args.size() == 2) || (command == "add-user" && args.size() == 4) ||
                     (command == "delete-user" && args.size() == 3);
  if (!known) return usage();
  auto storage = NewSqlite3(args[0], "web.s3db");
  if (command == "devices") {
    // Passwords stay out of what the tool prints.
    auto devices = storage->GetDevices(false);
    if (!devices) return failed(devices.error());
    for (auto device : *devices) {
      device.connectionSettings.AccessPassword.clear();
      device.connectionSettings.UserPassword.clear();
      printLine(Korvel::Common::toJson(device));
    }
    return 0;
  }
  if (command == "queue") {
    auto status = storage->GetQueueStatus(args[2]);
    if (!status) return failed(status.error());
    Korvel::Common::FillBlockReason(*status);
    printLine(Korvel::Common::toJson(*status));
    return 0;
  }
  if (command == "users" && args.size() == 2) {
    auto users = storage->GetUsers();
    if (!users) return failed(users.error());
    for (const auto& user : *users) printLine(user.Name);
    return 0;
  }
  if (command == "add-user" && args.size() == 4) {
    Korvel::Common::User user;
    user.Name = args[2];
    user.PasswordHash = args[3];
    Error error = storage->AddUser(user);
    return error ? failed(error) : 0;
  }
  if (command == "delete-user" && args.size() == 3) {
    Error error = storage->DeleteUser(args[2]);
    return error ? failed(error) : 0;
  }
  return usage();
}
