/*
 * Builds a small PKI when constructed. It makes a self-signed CA, a server certificate signed by
 * that CA, and a separate self-signed server certificate, each with its own fresh P-256 key. All
 * of them are written as PEM files into the object's TempDir. NewCert sets the fields, extensions
 * and signature. WritePem saves either a certificate or a private key, and Check turns each failed
 * OpenSSL step into a std::runtime_error. The files go away with the TempDir member when the
 * object is destroyed.
 */
#include "TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace test_support {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  return key;
}

// Issued by issuer (self-signed when issuer is null) with the given extensions.
Cert NewCert(const char* common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, long serial,
             const std::vector<std::pair<int, const char*>>& extensions) {
  // The public key is set before the extensions are built, because a "hash" subject key identifier
  // is computed from it.
  Cert cert(X509_new(), X509_free);
  Check(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // The validity runs from one hour back to seven days ahead of the current time.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ZEL tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // The signer is the issuer certificate, or the certificate itself when it is self-signed. The
  // issuer name is copied from the signer's subject.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context links issuer and subject so that extension values referring to either can be
  // resolved. It must be set before the loop below.
  X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // The extension is freed right after it is added, following the usual copy semantics of
    // X509_add_ext.
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signs with the issuer's key, or with the certificate's own key when it is self-signed.
  Check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
  return cert;
}

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "writing a PEM file");
  // Writes the certificate when one is given; otherwise it writes the private key in plain text,
  // with no cipher.
  bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // The file is closed before Check can throw, so a failed write does not keep it open.
  std::fclose(f);
  Check(ok, "writing a PEM file");
}

}  // namespace

TestPki::TestPki() {
  const std::vector<std::pair<int, const char*>> server_ext = {
      {NID_basic_constraints, "critical,CA:FALSE"},
      {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
  };
  Key ca_key = NewKey();
  // The CA has serial 1, is marked CA:TRUE and may sign certificates and CRLs.
  Cert ca = NewCert("ZEL test CA", ca_key.get(), nullptr, nullptr, 1,
                    {{NID_basic_constraints, "critical,CA:TRUE"},
                     {NID_key_usage, "critical,keyCertSign,cRLSign"},
                     {NID_subject_key_identifier, "hash"}});
  Key server_key = NewKey();
  Cert server = NewCert("127.0.0.1", server_key.get(), ca.get(), ca_key.get(), 2, server_ext);
  Key self_key = NewKey();
  // This certificate differs from the CA-signed one only in its key, its serial and being
  // self-issued.
  Cert self = NewCert("127.0.0.1", self_key.get(), nullptr, nullptr, 3, server_ext);

  // m_dir is the first member, so the folder already exists when these paths are formed.
  m_ca_file = m_dir.File("ca.pem");
  m_signed = {m_dir.File("server.pem"), m_dir.File("server.key")};
  m_self_signed = {m_dir.File("self.pem"), m_dir.File("self.key")};
  WritePem(m_ca_file, ca.get(), nullptr);
  WritePem(m_signed.cert_file, server.get(), nullptr);
  WritePem(m_signed.key_file, nullptr, server_key.get());
  WritePem(m_self_signed.cert_file, self.get(), nullptr);
  WritePem(m_self_signed.key_file, nullptr, self_key.get());
}

}  // namespace test_support
