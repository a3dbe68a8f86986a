// Certificate questions of a navigation, as the driver raises them.
#pragma once

#include <string>
#include <vector>

#include "include/cef_ssl_info.h"

namespace cef_internal {

// A refused server certificate while the browser loads `url`: for a
// main-frame navigation OnCertificateError on the UI queue, else refused
// without asking. The index of the outcome's record.
int CertificateError(int browser_id, cef_errorcode_t code, const std::string& url, CefRefPtr<CefSSLInfo> ssl_info,
                     bool main_frame);
// The server asks for a client certificate; the index of the record.
int SelectClientCertificate(int browser_id, const std::string& host, int port,
                            const std::vector<CefRefPtr<CefX509Certificate>>& certificates);

}  // namespace cef_internal
