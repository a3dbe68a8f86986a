/*
 * Builds certificate and TLS-info objects from a chain of DER-encoded certificates using OpenSSL.
 * CertificateFromDerChain parses every entry, keeps its DER bytes with a PEM rendering, and hands
 * the first parsed certificate to CertificateImpl as the leaf. The constructor reads subject,
 * issuer, serial number and validity times out of the leaf once, so the X509 object is freed
 * afterwards and later calls only return stored copies. Name fields are collected per attribute by
 * Entries into PrincipalImpl.
 */
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "src/x509_internal.h"

namespace cef_internal {
namespace {

struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Collects every entry with the given attribute, in order of appearance; the lookup returns the
// next match after index i, or a negative value once none remain, which ends the loop. Entries
// that cannot be converted to UTF-8 are skipped rather than failing the whole name.
std::vector<std::string> Entries(const X509_NAME* name, int nid) {
  std::vector<std::string> values;
  for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0; i = X509_NAME_get_index_by_NID(name, nid, i)) {
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0) continue;
    // Copied into the string before the OpenSSL buffer is freed.
    values.emplace_back(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
  }
  return values;
}

class PrincipalImpl : public CefX509CertPrincipal {
 public:
  // Every field is read once here; the principal keeps no reference to the X509_NAME.
  explicit PrincipalImpl(const X509_NAME* name)
      : common_(Entries(name, NID_commonName)),
        locality_(Entries(name, NID_localityName)),
        state_(Entries(name, NID_stateOrProvinceName)),
        country_(Entries(name, NID_countryName)),
        street_(Entries(name, NID_streetAddress)),
        organisations_(Entries(name, NID_organizationName)),
        units_(Entries(name, NID_organizationalUnitName)),
        domains_(Entries(name, NID_domainComponent)) {}

  // Falls back from common name to organisation to unit, taking the first entry of the first
  // non-empty list; empty when all three are absent.
  CefString GetDisplayName() override {
    if (!common_.empty()) return common_[0];
    if (!organisations_.empty()) return organisations_[0];
    if (!units_.empty()) return units_[0];
    return CefString();
  }
  CefString GetCommonName() override { return First(common_); }
  CefString GetLocalityName() override { return First(locality_); }
  CefString GetStateOrProvinceName() override { return First(state_); }
  CefString GetCountryName() override { return First(country_); }
  void GetStreetAddresses(std::vector<CefString>& addresses) override { Copy(street_, addresses); }
  void GetOrganizationNames(std::vector<CefString>& names) override { Copy(organisations_, names); }
  void GetOrganizationUnitNames(std::vector<CefString>& names) override { Copy(units_, names); }
  void GetDomainComponents(std::vector<CefString>& components) override { Copy(domains_, components); }

 private:
  static CefString First(const std::vector<std::string>& values) {
    return values.empty() ? CefString() : CefString(values[0]);
  }
  // Clears the target first, so earlier contents of the caller's vector are replaced.
  static void Copy(const std::vector<std::string>& from, std::vector<CefString>& to) {
    to.clear();
    for (const std::string& value : from) to.emplace_back(value);
  }

  const std::vector<std::string> common_, locality_, state_, country_, street_, organisations_, units_, domains_;
  IMPLEMENT_REFCOUNTING(PrincipalImpl);
};

// An empty string yields null, since CefBinaryValue::Create refuses empty data.
CefRefPtr<CefBinaryValue> Binary(const std::string& bytes) { return CefBinaryValue::Create(bytes.data(), bytes.size()); }

// Missing or unparseable times give a default CefTime.
CefTime TimeOf(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return CefTime();
  cef_time_t t{};
  // std::tm counts years from 1900 and months from 0, so both are shifted into a full year and a
  // 1-based month.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day_of_week = tm.tm_wday;
  t.day_of_month = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return CefTime(t);
}

// Writes into a memory BIO and copies its buffer into the string before the BIO is freed; any
// failure yields an empty string.
std::string Pem(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return std::string();
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// One certificate of the chain: the DER bytes as given and their PEM form.
struct Entry {
  std::string der;
  std::string pem;
};

class CertificateImpl : public CefX509Certificate {
 public:
  // The chain must be non-empty with the leaf's entry first, because the getters index chain_[0].
  CertificateImpl(X509* leaf, std::vector<Entry> chain) : chain_(std::move(chain)) {
    const X509_NAME* subject = X509_get_subject_name(leaf);
    const X509_NAME* issuer = X509_get_issuer_name(leaf);
    // A name with no entries leaves the principal null.
    if (subject && X509_NAME_entry_count(subject) > 0) subject_ = new PrincipalImpl(subject);
    if (issuer && X509_NAME_entry_count(issuer) > 0) issuer_ = new PrincipalImpl(issuer);
    if (const ASN1_INTEGER* serial = X509_get0_serialNumber(leaf)) {
      // The content octets of the encoded integer, leading zero included.
      unsigned char* der = nullptr;
      const int length = i2d_ASN1_INTEGER(serial, &der);
      if (length > 2) {
        size_t header = 2;
        // The encoding starts with a tag byte and a length byte; with the 0x80 bit set, the low
        // bits count further length bytes. Example: 02 81 81 followed by 129 content bytes gives a
        // header of 3.
        if (der[1] & 0x80) header += der[1] & 0x7F;
        // Keeps serial_ empty when the header covers the whole encoding.
        if (header < static_cast<size_t>(length))
          serial_.assign(reinterpret_cast<char*>(der) + header, static_cast<size_t>(length) - header);
      }
      OPENSSL_free(der);
    }
    start_ = TimeOf(X509_get0_notBefore(leaf));
    expiry_ = TimeOf(X509_get0_notAfter(leaf));
  }

  CefRefPtr<CefX509CertPrincipal> GetSubject() override { return subject_; }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override { return issuer_; }
  CefRefPtr<CefBinaryValue> GetSerialNumber() override { return Binary(serial_); }
  CefTime GetValidStart() override { return start_; }
  CefTime GetValidExpiry() override { return expiry_; }
  CefRefPtr<CefBinaryValue> GetDEREncoded() override { return Binary(chain_[0].der); }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() override { return Binary(chain_[0].pem); }
  // The leaf is excluded; chain_ is never empty, since its only builder rejects an empty chain.
  size_t GetIssuerChainSize() override { return chain_.size() - 1; }
  // Issuer certificates in the order given, leaf excluded; the list is cleared first.
  void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) override {
    chain.clear();
    for (size_t i = 1; i < chain_.size(); ++i) chain.push_back(Binary(chain_[i].der));
  }
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList& chain) override {
    chain.clear();
    for (size_t i = 1; i < chain_.size(); ++i) chain.push_back(Binary(chain_[i].pem));
  }

 private:
  const std::vector<Entry> chain_;
  CefRefPtr<CefX509CertPrincipal> subject_;
  CefRefPtr<CefX509CertPrincipal> issuer_;
  std::string serial_;
  CefTime start_;
  CefTime expiry_;
  IMPLEMENT_REFCOUNTING(CertificateImpl);
};

class SSLInfoImpl : public CefSSLInfo {
 public:
  SSLInfoImpl(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate)
      : status_(status), certificate_(certificate) {}
  cef_cert_status_t GetCertStatus() override { return status_; }
  CefRefPtr<CefX509Certificate> GetX509Certificate() override { return certificate_; }

 private:
  const cef_cert_status_t status_;
  const CefRefPtr<CefX509Certificate> certificate_;
  IMPLEMENT_REFCOUNTING(SSLInfoImpl);
};

}  // namespace

// Returns null for an empty chain, or when any entry fails to parse or has bytes left after the
// certificate.
CefRefPtr<CefX509Certificate> CertificateFromDerChain(const std::vector<std::string>& der_chain) {
  if (der_chain.empty()) return nullptr;
  std::vector<Entry> entries;
  X509Ptr leaf;
  for (const std::string& der : der_chain) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // d2i_X509 advances p past what it parsed, so requiring p to reach the end rejects extra bytes
    // after a valid certificate.
    if (!certificate || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
    // Keeps the original bytes rather than re-encoding them.
    entries.push_back({der, Pem(certificate.get())});
    // The first certificate is kept as the leaf; later ones are freed at the end of their
    // iteration.
    if (!leaf) leaf = std::move(certificate);
  }
  // The leaf X509 is freed on return, after CertificateImpl has copied everything it needs.
  return new CertificateImpl(leaf.get(), std::move(entries));
}

CefRefPtr<CefSSLInfo> MakeSSLInfo(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate) {
  return new SSLInfoImpl(status, certificate);
}

}  // namespace cef_internal
