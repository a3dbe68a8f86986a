// Certificates made with libcrypto for tests that read certificates: names
// as given (empty allowed), any serial, fixed validity, signed by a key.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace test_support {

struct CertificateName {
  std::vector<std::pair<std::string, std::string>> entries;  // field ("CN", "O", "OU"), value
};

// A fresh P-256 key; freed with the object.
class TestKey {
 public:
  TestKey();
  ~TestKey();
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  EVP_PKEY* get() const { return key_; }

 private:
  EVP_PKEY* key_;
};

// The DER bytes of a certificate for `key`, signed by `signer` (itself when
// null).
std::string MakeDerCertificate(const CertificateName& subject,
                               const CertificateName& issuer,
                               const std::string& serial_hex,
                               time_t start,
                               time_t expiry,
                               const TestKey& key,
                               const TestKey* signer = nullptr);

}  // namespace test_support
