// Certificates for tests of the CEF stand-in, made from DER data, and the
// certificate questions a navigation raises.
#pragma once

#include <string>
#include <vector>

#include "include/cef_ssl_info.h"
#include "src/records.h"

namespace cef::testing {

// The server's certificate first, then its issuers in order; null when the
// chain is empty or an entry is not a DER certificate.
CefRefPtr<CefX509Certificate> MakeCertificate(const std::vector<std::string>& der_chain);
CefRefPtr<CefSSLInfo> MakeSSLInfo(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate);

// The browser's navigation to `url` meets a refused certificate (for a main
// frame OnCertificateError runs on the UI queue; a sub-resource's is refused
// without asking). The request's number.
int CertificateError(int browser_id,
                     cef_errorcode_t code,
                     const std::string& url,
                     CefRefPtr<CefSSLInfo> ssl_info,
                     bool main_frame = true);
using CertificateErrorRecord = cef_internal::CertificateErrorRecord;
CertificateErrorRecord CertificateErrorOutcome(int request);

// The server at host:port asks for a client certificate among `certificates`.
int SelectClientCertificate(int browser_id,
                            const std::string& host,
                            int port,
                            const std::vector<CefRefPtr<CefX509Certificate>>& certificates);
using ClientCertificateRecord = cef_internal::ClientCertificateRecord;
ClientCertificateRecord ClientCertificateOutcome(int request);

}  // namespace cef::testing
