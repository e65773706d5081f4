// The client of the Trevo cloud: base address server_url + "/api/v1" from
// the settings file, the user's login, and authorised requests that log in
// again once when the cloud refuses the stored token. Trusted roots are the
// system's, or the file SSL_CERT_FILE names.
#pragma once

#include <memory>
#include <string>

#include "services/platform/context.h"
#include "services/platform/http_client.h"
#include "trevo/pkg/settings/settings.h"

namespace Trevo::Clients {

struct CloudAnswer {
  std::string body;
  int status = 0;
  Plix10::Services::Error error;
};

struct CloudApiOptions {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom();
  std::optional<std::string> caFile;
};

class CloudApi {
 public:
  // settingsFile as the service context names it ("" for the default).
  CloudApi(std::string settingsFile, bool retry, CloudApiOptions options = {});

  // POST /user/auth; answers the token. With store set, token, login and
  // password go into the settings file and the service context's
  // settings-change notifier is called in a task of its own.
  Plix10::Services::Result<std::string> Login(const Plix10::Services::Context& context, const std::string& login,
                                              const std::string& password, bool store);

  // POST <serverUrl>/api/v1/user/auth with these credentials, storing
  // nothing; answers the token.
  Plix10::Services::Result<std::string> LoginAt(const Plix10::Services::Context& context, const std::string& serverUrl,
                                                const std::string& login, const std::string& password);
  // The status the cloud answers a login without credentials at
  // <serverUrl>/api/v1/user/auth: whether a server speaks the cloud API,
  // without handing it anything of the user's.
  Plix10::Services::Result<int> ProbeAuth(const Plix10::Services::Context& context, const std::string& serverUrl);

  // GET base + endpoint with "Authorization: JWT <token>" under the cloud
  // lock. Faults when the settings cannot be read.
  CloudAnswer Get(const Plix10::Services::Context& context, const std::string& endpoint);
  // The same for a POST with a JSON body (results and statistics).
  CloudAnswer Post(const Plix10::Services::Context& context, const std::string& endpoint, const std::string& body);

  static Plix10::Services::RetryPolicy loginPolicy(bool retry);
  static Plix10::Services::RetryPolicy requestPolicy(bool retry);

 private:
  Plix10::Services::Result<Plix10::Services::HttpResponse> postAuth(const Plix10::Services::Context& context,
                                                                    const std::string& base, const std::string& login,
                                                                    const std::string& password,
                                                                    const Settings::Settings& ids);
  CloudAnswer authorised(const Plix10::Services::Context& context, const std::string& method,
                         const std::string& endpoint, const std::string& body);

  std::string settingsFile_;
  bool retry_;
  CloudApiOptions options_;
  std::unique_ptr<Plix10::Services::HttpClient> loginHttp_;
  std::unique_ptr<Plix10::Services::HttpClient> requestHttp_;
};

std::unique_ptr<CloudApi> NewCloudApi(const Plix10::Services::Context& serviceContext, CloudApiOptions options = {});
// None when the cloud server's address may carry the login's password and
// the token: HTTPS, or plain HTTP on this machine only. Every cloud call
// refuses another address with this error.
Plix10::Services::Error checkCloudAddress(const std::string& serverUrl);
// At a service's start: the error of an address that every cloud call will
// refuse, in the log.
void logRefusedCloudAddress(const std::string& serverUrl);
std::unique_ptr<CloudApi> NewCloudApiNoRetry(const Plix10::Services::Context& serviceContext,
                                             CloudApiOptions options = {});

}  // namespace Trevo::Clients
