// Certificates for tests of the CEF stand-in, made from DER data.
#pragma once

#include <string>
#include <vector>

#include "include/cef_ssl_info.h"

namespace cef::testing {

// The server's certificate first, then its issuers in order; null when the
// chain is empty or an entry is not a DER certificate.
CefRefPtr<CefX509Certificate> MakeCertificate(const std::vector<std::string>& der_chain);
CefRefPtr<CefSSLInfo> MakeSSLInfo(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate);

}  // namespace cef::testing
