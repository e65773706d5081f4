/*
 * Makes a certificate authority and a server certificate in memory with OpenSSL and writes them
 * out as PEM. One function builds both kinds: without an issuer the certificate signs itself and
 * becomes the authority, with one it becomes a server's. The authority therefore has to exist
 * first, and its key must live until the server certificate is signed. That key is never written,
 * so nothing more can be signed with it afterwards.
 */
#include "services/testkit/test_ca.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Plix10::Services::Testing {
namespace {

// These deleters let unique_ptr own the C objects, so that a throw from check releases them.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct FileClose {
  // unique_ptr skips the deleter for null, so a failed fopen never reaches fclose.
  void operator()(FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context tells OpenSSL which certificates "hash" and "keyid" take their key identifiers
  // from.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  // X509_add_ext stores a copy at the end of the list, so the extension is still ours to free.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert newCertificate(EVP_PKEY* key, const std::string& commonName, long serial, X509* issuer, EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  // X.509 counts versions from 0, so 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, which tolerates a slightly different clock, until 7 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  // Must come before the extensions: the subject key identifier is a hash of this key.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // A self-signed certificate names itself as issuer, so its subject name has to be filled in by
  // now.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (issuer == nullptr) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // A client that connects by address checks the IP entry, not the common name.
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Copied from the subject key identifier that the authority got in the branch above.
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers all the fields and extensions set before. The
  // result is the signature's length, or 0 on failure.
  check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

void writeCertificate(const std::filesystem::path& path, X509* cert) {
  std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "w"));
  check(file && PEM_write_X509(file.get(), cert) == 1, "write certificate");
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "w"));
  // Without a cipher the key is written unencrypted, so loading it needs no password.
  check(file && PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
}

}  // namespace

TestCertificates makeTestCertificates(const std::filesystem::path& folder, const std::string& caName) {
  std::filesystem::create_directories(folder);
  Key caKey = newKey();
  // The serials 1 and 2 differ because issuer and serial together identify a certificate.
  Cert ca = newCertificate(caKey.get(), caName, 1, nullptr, nullptr);
  Key serverKey = newKey();
  Cert server = newCertificate(serverKey.get(), "localhost", 2, ca.get(), caKey.get());
  TestCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  writeCertificate(files.caCertificate, ca.get());
  writeCertificate(files.serverCertificate, server.get());
  writeKey(files.serverKey, serverKey.get());
  return files;
}

}  // namespace Plix10::Services::Testing
