// Certificates for loopback TLS tests, made fresh in a temporary folder:
// a test CA with a server certificate it signed, and a self-signed one.
// Both server certificates name 127.0.0.1 and localhost.
#pragma once

#include <string>

#include "LoopbackHttpServer.h"
#include "TempDir.h"

namespace test_support {

class TestPki {
 public:
  TestPki();  // throws std::runtime_error when OpenSSL fails
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::string& ca_file() const { return m_ca_file; }
  const TlsIdentity& signed_by_ca() const { return m_signed; }
  const TlsIdentity& self_signed() const { return m_self_signed; }

 private:
  TempDir m_dir;
  std::string m_ca_file;
  TlsIdentity m_signed;
  TlsIdentity m_self_signed;
};

}  // namespace test_support
