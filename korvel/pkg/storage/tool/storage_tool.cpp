// Runs one storage operation by hand on a data folder's database, the way
// the web server and the user tool reach it:
//   korvel-storage <data folder> users
//   korvel-storage <data folder> add-user <name> <password hash>
//   korvel-storage <data folder> delete-user <name>
// It prints one line per record and ends with status 0, or prints the
// error on standard error and ends with status 1.
#include "korvel/pkg/storage/sqlite3_storage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Korvel::Storage;
using Plix10::Services::errorText;

int usage()
{
    std::fprintf(stderr,
                 "usage: korvel-storage <data folder> users | add-user <name> <hash> | delete-user <name>\n");
    return 2;
}

int failed(const Error& error)
{
    std::fprintf(stderr, "%s\n", errorText(error).c_str());
    return 1;
}

std::unique_ptr<Sqlite3Storage> openStorage(const std::filesystem::path& dataFolder)
{
    const auto folder = dataFolder / "storage";
    if (Error error = MkdirAllSilent(folder, 0755))
        return failed(error), nullptr;
    auto storage = std::make_unique<Sqlite3Storage>(folder / "web.s3db");
    auto connection = storage->open();
    if (!connection)
        return failed(connection.error()), nullptr;
    if (Error error = createSchema(**connection))
        return failed(error), nullptr;
    return storage;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2)
        return usage();
    auto storage = openStorage(args[0]);
    if (!storage)
        return 1;
    const std::string& command = args[1];
    if (command == "users" && args.size() == 2) {
        auto users = storage->GetUsers();
        if (!users)
            return failed(users.error());
        for (const auto& user : *users)
            std::printf("%s\n", user.Name.c_str());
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
