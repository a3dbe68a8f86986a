/*
 * Builds X.509 v3 certificates with libcrypto from the caller's names, hex serial and validity
 * times, and returns them as DER bytes. TestKey owns a P-256 key that is the certificate's public
 * key and, when no signer is given, also signs it.
 */
#include "TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace test_support {

TestKey::TestKey() : key_(EVP_EC_gen("P-256")) {}
TestKey::~TestKey() { EVP_PKEY_free(key_); }

std::string MakeDerCertificate(const CertificateName& subject, const CertificateName& issuer,
                               const std::string& serial_hex, time_t start, time_t expiry, const TestKey& key,
                               const TestKey* signer) {
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), &X509_free);
  // X.509 version numbers start at zero, so 2 means v3.
  X509_set_version(x.get(), 2);
  BIGNUM* bn = nullptr;
  // The hex serial is parsed into a temporary BIGNUM, copied into the certificate's serial field,
  // and then freed.
  BN_hex2bn(&bn, serial_hex.c_str());
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
  BN_free(bn);
  ASN1_TIME_set(X509_getm_notBefore(x.get()), start);
  ASN1_TIME_set(X509_getm_notAfter(x.get()), expiry);
  // Entries are added in the given order, and a length of -1 takes the value up to its terminating
  // NUL. An empty name adds no entries.
  for (const auto& [field, value] : subject.entries)
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x.get()), field.c_str(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
  for (const auto& [field, value] : issuer.entries)
    X509_NAME_add_entry_by_txt(X509_get_issuer_name(x.get()), field.c_str(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
  X509_set_pubkey(x.get(), key.get());
  // The certificate is signed with the signer's key when one is given; otherwise the subject key
  // signs it.
  X509_sign(x.get(), (signer ? signer : &key)->get(), EVP_sha256());
  unsigned char* out = nullptr;
  // Given a pointer to null, i2d_X509 allocates the buffer itself. A non-positive length yields an
  // empty string.
  const int length = i2d_X509(x.get(), &out);
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(length > 0 ? length : 0));
  OPENSSL_free(out);
  return der;
}

}  // namespace test_support
