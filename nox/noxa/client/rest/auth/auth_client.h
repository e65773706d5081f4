// The registration client: registers a new agent, renews its token and
// fetches its connection time-outs, turning the server's answers into
// records or into errors with fixed texts.
#pragma once

#include "nox/noxa/client/rest/auth/auth_records.h"
#include "nox/noxa/client/rest/rest_client.h"

namespace Nox::Auth {

class IClient {
 public:
  virtual ~IClient() = default;
  virtual Plix10::Services::Result<CredsNewResponse> GetNewCreds(const Plix10::Services::Context& context,
                                                                 const CredsNewRequest& request) = 0;
  virtual Plix10::Services::Result<TimeoutResponse> GetTimeout(const Plix10::Services::Context& context,
                                                               const std::string& auid) = 0;
  virtual Plix10::Services::Result<CredsUpdateResponse> GetUpdateCreds(const Plix10::Services::Context& context,
                                                                       const CredsUpdateRequest& request) = 0;
};

class Client : public IClient {
 public:
  // baseURL is the server's address without a trailing slash.
  Client(Rest::IRestClient& baseClient, std::string baseURL, const Logging::Logger& log);

  Plix10::Services::Result<CredsNewResponse> GetNewCreds(const Plix10::Services::Context& context,
                                                         const CredsNewRequest& request) override;
  Plix10::Services::Result<TimeoutResponse> GetTimeout(const Plix10::Services::Context& context,
                                                       const std::string& auid) override;
  Plix10::Services::Result<CredsUpdateResponse> GetUpdateCreds(const Plix10::Services::Context& context,
                                                               const CredsUpdateRequest& request) override;

 private:
  Rest::IRestClient& baseClient_;
  std::string baseURL_;
  const Logging::Logger& log_;
};

}  // namespace Nox::Auth
