// Test-only: the statistics service of the monitoring tests. A scratch
// global settings file names the test host and a fresh key pair; HTTPS and
// HTTP servers on 127.0.0.1 stand in for the host's two ports.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sodium.h>

#include "driver/frame/global_settings.h"
#include "driver/params/json_reader.h"
#include "driver/ports/fake_web_server_test_util.h"
#include "driver/ports/linux_web_client.h"
#include "driver/utils/base64.h"

namespace Plix10::Monitoring::Testing {

inline const char* const kStatsHost = "stats.plix.test";

// Changes state of the whole process (environment, settings path, port mappings), so only one may
// live at a time.
class FakeStatisticsService {
 public:
  FakeStatisticsService() {
    EXPECT_GE(sodium_init(), 0);
    crypto_box_keypair(publicKey, secretKey);
    const char* scratch = std::getenv("PLIX_TEST_TMP");
    folder = std::filesystem::path(scratch ? scratch : "/tmp") / "statistics";
    std::filesystem::create_directories(folder);
    authority.writeAuthority((folder / "ca.pem").string());
    // SSL_CERT_FILE is where OpenSSL looks for its default authorities; the file is written first
    // so that it exists when a client reads it.
    setenv("SSL_CERT_FILE", (folder / "ca.pem").c_str(), 1);
    settingsFile = (folder / "global_settings.json").string();
    writeSettings(kStatsHost, hex(publicKey, sizeof(publicKey)), "DRV-TEST");
    GlobalSettings::setFilePathForTesting(settingsFile);
    Web::LinuxWebClient::mapToLocalForTesting(kStatsHost, 443, https.port());
    Web::LinuxWebClient::mapToLocalForTesting(kStatsHost, 80, http.port());
  }
  // Undoes the process-wide changes; the folder and ca.pem stay on disk.
  ~FakeStatisticsService() {
    Web::LinuxWebClient::mapToLocalForTesting(kStatsHost, 443, 0);
    Web::LinuxWebClient::mapToLocalForTesting(kStatsHost, 80, 0);
    GlobalSettings::setFilePathForTesting("");
    unsetenv("SSL_CERT_FILE");
    std::filesystem::remove(settingsFile);
  }

  // Two digits per byte, high half first: 0xA7 becomes "a7", and a 32-byte key 64 digits.
  static std::string hex(const unsigned char* bytes, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
      text += digits[bytes[i] >> 4];
      text += digits[bytes[i] & 15];
    }
    return text;
  }
  // Replaces the whole file; the temporary stream closes it before the call returns. The values go
  // in unescaped, so quotes or backslashes in them would break the JSON.
  void writeSettings(const std::string& host, const std::string& key, const std::string& deviceName) {
    std::ofstream(settingsFile, std::ios::binary)
        << R"({"updater":{"host":"u"},"monitoring":{"host":")" << host << R"(","publicKey":")" << key
        << R"(","deviceName":")" << deviceName << R"("}})";
  }
  // The report inside a posted envelope, opened with the test's secret key.
  Json::Value openReport(const std::string& envelopeText) const {
    Json::Value envelope;
    if (!Utils::JsonUtils::parseJson(envelopeText, envelope)) return {};
    const std::vector<uint8_t> sealed = base64_decode(envelope["request_data"]["encrypted"].asString());
    // A box this short holds no report, and the subtraction below would wrap for a shorter one.
    if (sealed.size() <= crypto_box_SEALBYTES) return {};
    // The extra zero byte ends the text for the parser even if the opened bytes hold none.
    std::vector<unsigned char> opened(sealed.size() - crypto_box_SEALBYTES + 1, 0);
    if (crypto_box_seal_open(opened.data(), sealed.data(), sealed.size(), publicKey, secretKey) != 0) return {};
    Json::Value report;
    Utils::JsonUtils::parseJson(reinterpret_cast<const char*>(opened.data()), report);
    return report;
  }

  unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_box_SECRETKEYBYTES];
  std::filesystem::path folder;
  std::string settingsFile;
  // Declared before https, which takes its address: members are built in this order and destroyed
  // in reverse, so it outlives the server.
  Web::Testing::TestAuthority authority{kStatsHost};
  Web::Testing::FakeWebServer https{&authority};
  Web::Testing::FakeWebServer http;
};

}  // namespace Plix10::Monitoring::Testing
