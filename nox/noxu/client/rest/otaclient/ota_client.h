// The update server's client: the application list (with the bearer token)
// and installer downloads (without it), resuming a partial file where the
// server allows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "nox/noxa/logger/logger.h"
#include "nox/noxu/client/rest/otaclient/ota_instances.h"
#include "nox/noxu/client/rest/otaclient/rest_client.h"
#include "nox/noxu/config/settings.h"

namespace Nox::Noxu::OtaClient {

using Plix10::Services::Context;
using Plix10::Services::Error;

// The list request was refused for its credentials (401 or 403). It reads
// as the unexpected-status coded error (9) and unwraps to it, so callers
// that only know the code see no difference; the update logic looks for
// this type to forget a token the server no longer takes.
class CredentialsRefused : public Plix10::Services::ErrorValue {
 public:
  explicit CredentialsRefused(int status) : status(status) {}
  std::string text() const override;
  Error unwrap() const override;
  const int status;
};

class IClient {
 public:
  virtual ~IClient() = default;
  virtual Plix10::Services::Result<OtaInstances> GetUpdates(const Context& context) = 0;
  // Downloads address into file; with an offset above 0 the download
  // resumes there first and starts over when resuming fails. With a
  // maxSize of 0 or more, a body that would make the file longer than
  // maxSize bytes is cut off with an error.
  virtual Error GetFile(const Context& context, const std::string& address, const std::filesystem::path& file,
                        int64_t offset, int64_t maxSize = -1) = 0;
};

class Client : public IClient {
 public:
  // defaultToken stands in when token is empty; with neither, the list
  // request carries no Authorization header.
  Client(const Config::Settings& settings, std::string token, std::string defaultToken, const Logging::Logger& log,
         Rest::RestOptions options = {});

  Plix10::Services::Result<OtaInstances> GetUpdates(const Context& context) override;
  Error GetFile(const Context& context, const std::string& address, const std::filesystem::path& file, int64_t offset,
                int64_t maxSize = -1) override;

  std::string getBearerToken() const;

 private:
  Error downloadWithOffset(const Context& context, const std::string& address, const std::filesystem::path& file,
                           int64_t offset, int64_t maxSize);
  Error downloadFromStart(const Context& context, const std::string& address, const std::filesystem::path& file,
                          int64_t maxSize);

  std::unique_ptr<Rest::IRestClient> baseClient_;
  const Logging::Logger& log_;
  std::string bearerToken_;
  std::string defaultToken_;
};

// The path as an address reference with its query parameters sorted by key
// (empty when it cannot be read).
std::string getURL(const std::string& path);

}  // namespace Nox::Noxu::OtaClient
