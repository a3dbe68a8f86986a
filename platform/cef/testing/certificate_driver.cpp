/*
 * Certificate entry points for tests: building certificates and SSL info is handed to the x509
 * helpers, and certificate errors and client-certificate requests go to cef_internal. Each of
 * those returns a request number, which the outcome readers use as an index into the shared
 * records.
 */
#include "cef/testing/certificate_driver.h"

#include "src/certificate_events.h"
#include "src/x509_internal.h"

namespace cef::testing {

CefRefPtr<CefX509Certificate> MakeCertificate(const std::vector<std::string>& der_chain) {
  return cef_internal::CertificateFromDerChain(der_chain);
}

CefRefPtr<CefSSLInfo> MakeSSLInfo(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate) {
  return cef_internal::MakeSSLInfo(status, certificate);
}

int CertificateError(int browser_id, cef_errorcode_t code, const std::string& url, CefRefPtr<CefSSLInfo> ssl_info,
                     bool main_frame) {
  return cef_internal::CertificateError(browser_id, code, url, ssl_info, main_frame);
}

CertificateErrorRecord CertificateErrorOutcome(int request) {
  return cef_internal::WithRecords([&](cef_internal::Records& records) {
    // The request number indexes the certificate-error records; a negative or out-of-range number
    // gives a default record instead of reading past the end.
    return request >= 0 && static_cast<size_t>(request) < records.certificate_errors.size()
               ? records.certificate_errors[request]
               : CertificateErrorRecord();
  });
}

int SelectClientCertificate(int browser_id, const std::string& host, int port,
                            const std::vector<CefRefPtr<CefX509Certificate>>& certificates) {
  return cef_internal::SelectClientCertificate(browser_id, host, port, certificates);
}

ClientCertificateRecord ClientCertificateOutcome(int request) {
  return cef_internal::WithRecords([&](cef_internal::Records& records) {
    // Same bounds rule as above, here over the client-certificate records.
    return request >= 0 && static_cast<size_t>(request) < records.client_certificates.size()
               ? records.client_certificates[request]
               : ClientCertificateRecord();
  });
}

}  // namespace cef::testing
