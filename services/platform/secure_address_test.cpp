#include "services/platform/secure_address.h"

#include <gtest/gtest.h>

namespace Plix10::Services {
namespace {

TEST(SecureAddress, PlainHttpOnlyTowardsThisMachine) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://updates.example.org", true},
      {"HTTPS://updates.example.org/api", true},
      {"https://10.0.0.5:8443", true},
      {"http://127.0.0.1:19430/api/v1", true},
      {"http://127.8.9.10", true},
      {"http://localhost:8080/x", true},
      {"HTTP://LOCALHOST", true},
      {"http://[::1]:8443/", true},
      {"http://[::ffff:127.0.0.1]:80", true},
      {"http://updates.example.org", false},
      {"http://10.0.0.5:8080", false},
      {"http://128.0.0.1", false},
      {"http://[::2]:80", false},
      {"http://localhost.example.org", false},
      {"http://127.0.0.1.example.org", false},
      // A user part cannot pass for the host.
      {"http://127.0.0.1@evil.example.org/", false},
      {"http://localhost:pw@evil.example.org", false},
      {"ftp://localhost/", false},
      {"updates.example.org", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!checkSecureAddress(c.url, "сервер"), c.accepted) << c.url;
}

TEST(SecureAddress, TheRefusalNamesThePurposeAndTheAddressButNoCredentials) {
  auto error = checkSecureAddress("http://user:s3cret@cloud.example.org:80/api", "облачный сервер");
  ASSERT_TRUE(error);
  const std::string text = errorText(error);
  EXPECT_NE(text.find("облачный сервер"), std::string::npos) << text;
  EXPECT_NE(text.find("http://cloud.example.org:80/api"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_NE(text.find("https://"), std::string::npos) << text;
}

TEST(SecureAddress, HostOfAUrl) {
  EXPECT_EQ(urlHost("https://user:pw@[::1]:8443/x"), "::1");
  EXPECT_EQ(urlHost("http://host.example:80?q"), "host.example");
  EXPECT_EQ(urlHost("http://host#frag"), "host");
  EXPECT_EQ(urlHost("no-scheme"), "");
}

}  // namespace
}  // namespace Plix10::Services
