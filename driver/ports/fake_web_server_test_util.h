// Test-only: a certificate authority made in memory and a local HTTP or
// HTTPS endpoint that records what is posted to it, answers a chosen status
// and can hold its answer back. Servers listen on 127.0.0.1, port 0.
#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Plix10::Web::Testing {

// unique_ptr calls its deleter only for a non-null pointer, so an empty Key releases nothing.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// The value is written in OpenSSL's configuration syntax: "critical,CA:TRUE" marks the extension
// critical and sets its CA flag. The context has no configuration database, so a value has to be
// complete in itself and cannot refer to a section.
inline void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  // Position -1 appends at the end. The certificate stores its own copy, which is why the
  // extension is freed here.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Without an issuer the certificate signs itself: it is its own signer, and its own key makes the
// signature. Issuer and issuerKey belong together, since a signature from another key would not
// verify against the issuer's certificate.
inline Cert makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                            bool authority, long serial) {
  Cert cert(X509_new());
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from one hour ago until 24 * 3600 = 86400 seconds from now, so a small clock difference
  // does not make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // The subject has to be complete by now, because a self-signed certificate copies its own
  // subject as the issuer name.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    addExtension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + commonName).c_str());
  }
  // Signing comes last: the signature covers everything set above, and a later change would
  // invalidate it.
  X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

// An authority and one server certificate it signed for `hostName`.
struct TestAuthority {
  // The authority comes first, as its certificate and key sign the server's. The serials 1 and 2
  // differ because one issuer must not use a serial twice.
  explicit TestAuthority(const std::string& hostName, const std::string& caName = "Plix Test CA") {
    caKey.reset(EVP_EC_gen("P-256"));
    caCert = makeCertificate(caKey.get(), caName, nullptr, nullptr, true, 1);
    serverKey.reset(EVP_EC_gen("P-256"));
    serverCert = makeCertificate(serverKey.get(), hostName, caCert.get(), caKey.get(), false, 2);
  }
  // The authority as a PEM file, for SSL_CERT_FILE.
  void writeAuthority(const std::string& path) const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, caCert.get());
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the file is written before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    std::ofstream(path, std::ios::binary).write(data, size);
    BIO_free(bio);
  }

  Key caKey;
  Cert caCert;
  Key serverKey;
  Cert serverCert;
};

// What the endpoint saw of one request.
struct Posted {
  std::string path;
  std::string body;
  std::string userAgent;
};

// The server's threads and the test's thread share the record, status, delay and stop flag under
// mutex_. One condition variable announces both a new post and the stop, so each waiter checks its
// own predicate.
class FakeWebServer {
 public:
  // HTTPS with the authority's server certificate; null: plain HTTP.
  explicit FakeWebServer(const TestAuthority* authority = nullptr) {
    if (authority) {
      server_ = std::make_unique<httplib::SSLServer>(authority->serverCert.get(), authority->serverKey.get());
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      // Recorded before the pause, so waitForPosts can return while the answer is still held back.
      posted_.push_back({request.path, request.body, request.get_header_value("User-Agent")});
      changed_.notify_all();
      // Waiting releases the mutex, so the test can still read the record or change the status. A
      // zero delay passes straight through, and stopping_ cuts a long one short.
      changed_.wait_for(lock, delay_, [this] { return stopping_; });
      response.status = status_;
      response.set_content("{}", "application/json");
    });
    // Binding happens before the thread starts, so port() is valid once the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the accept loop runs would be lost: wait for the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~FakeWebServer() {
    {
      // A handler held in its delay has to be woken before the join; otherwise destruction would
      // last as long as the delay.
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  void answer(int status) {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  void delay(std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    delay_ = pause;
  }
  // Returns a copy taken under the lock, so the caller can inspect it while further requests
  // arrive.
  std::vector<Posted> posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  // Waits until at least `count` requests came, up to a generous deadline.
  bool waitForPosts(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so posts that came earlier count too. The
    // result is false when the deadline passes first.
    return changed_.wait_for(lock, deadline, [&] { return posted_.size() >= count; });
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Posted> posted_;
  int status_ = 200;
  std::chrono::milliseconds delay_{0};
  bool stopping_ = false;
};

}  // namespace Plix10::Web::Testing
