// Certificates and connection reports made from DER data, for the driver.
#pragma once

#include <string>
#include <vector>

#include "include/cef_ssl_info.h"

namespace cef_internal {

// The server's certificate first, then its issuers; null when the chain is
// empty or any entry is not a DER certificate.
CefRefPtr<CefX509Certificate> CertificateFromDerChain(const std::vector<std::string>& der_chain);
CefRefPtr<CefSSLInfo> MakeSSLInfo(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate);

}  // namespace cef_internal
