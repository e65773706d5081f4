// A certificate authority made at test time, and a server certificate it
// signed for 127.0.0.1 and localhost, written as PEM files into a folder.
// No key is ever committed; clients trust the CA through SSL_CERT_FILE.
#pragma once

#include <filesystem>
#include <string>

namespace Plix10::Services::Testing {

struct TestCertificates {
  std::filesystem::path caCertificate;
  std::filesystem::path serverCertificate;
  std::filesystem::path serverKey;
};

// Makes the three files in folder; throws on an OpenSSL failure (tests only).
TestCertificates makeTestCertificates(const std::filesystem::path& folder, const std::string& caName = "Plix Test CA");

}  // namespace Plix10::Services::Testing
