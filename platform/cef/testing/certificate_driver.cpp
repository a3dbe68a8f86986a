#include "cef/testing/certificate_driver.h"

#include "src/x509_internal.h"

namespace cef::testing {

CefRefPtr<CefX509Certificate> MakeCertificate(const std::vector<std::string>& der_chain) {
  return cef_internal::CertificateFromDerChain(der_chain);
}

CefRefPtr<CefSSLInfo> MakeSSLInfo(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate) {
  return cef_internal::MakeSSLInfo(status, certificate);
}

}  // namespace cef::testing
