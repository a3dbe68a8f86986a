// Certificates of the CEF stand-in, made here with libcrypto and read back
// independently with the openssl command.
#include <gtest/gtest.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestCertificates.h"
#include "cef/testing/cef_driver.h"
#include "cef/testing/certificate_driver.h"
#include "include/cef_client.h"

namespace {

using test_support::CertificateName;
using test_support::MakeDerCertificate;
using test_support::TempDir;
using test_support::TestKey;

// Returns everything the command writes to standard output, read in 4096-byte blocks until EOF; if
// popen fails the result is simply empty, which the callers then see as empty fields.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

// Filled by ReadWithOpenssl from separate openssl runs: names are the first matching attribute
// value, serial is the unsigned big-endian content of the DER integer, times are seconds since the
// epoch in UTC, and der/pem are openssl's own re-encodings.
struct OpensslView {
  std::string subject_cn, subject_o, issuer_cn, issuer_o;
  std::string serial;  // bytes
  time_t start = 0, expiry = 0;
  std::string der, pem;
};

// Returns the value of the first attribute named field, or "" if none; for "OU=Unit A,O=Only
// Org,O=Second Org" and field "O" the first "O=" sits after a comma at index 10, so the result is
// "Only Org".
std::string Field(const std::string& line, const std::string& field) {
  // "subject=O=Org,CN=leaf", in the order of the certificate
  const std::string key = field + "=";
  size_t at = line.find(key);
  while (at != std::string::npos && at > 0 && line[at - 1] != ',' && line[at - 1] != '=') at = line.find(key, at + 1);
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size();
  // The value runs to the next comma or newline; with neither, substr takes the rest of the line.
  const size_t end = line.find_first_of(",\n", begin);
  return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Returns -1 when the text doesn't match; the trailing " GMT" is left unread.
time_t ParseDate(const std::string& text) {  // "Mar  5 07:04:09 2019 GMT"
  // Zeroed first so the fields strptime leaves alone, such as tm_isdst, hold no garbage.
  std::tm tm{};
  if (!strptime(text.c_str(), "%b %d %H:%M:%S %Y", &tm)) return -1;
  // timegm reads the fields as UTC, so the local zone can't shift the result: "Mar  5 07:04:09
  // 2019" gives 1551769449, which is kStart.
  return timegm(&tm);
}

// Every call writes the same cert.der in dir, so each call replaces the previous file and the
// returned view is already detached from it.
OpensslView ReadWithOpenssl(const TempDir& dir, const std::string& der) {
  const std::string file = dir.File("cert.der");
  test_support::WriteFileBytes(file, der);
  OpensslView view;
  const std::string base = "openssl x509 -inform DER -in '" + file + "' ";
  // sep_comma_plus puts the name on one line as comma-separated attributes, which is the form
  // Field expects; utf8 and -esc_msb leave non-ASCII bytes unescaped.
  const std::string subject = Run(base + "-noout -subject -nameopt sep_comma_plus,utf8,-esc_msb");
  const std::string issuer = Run(base + "-noout -issuer -nameopt sep_comma_plus,utf8,-esc_msb");
  // find('=') + 1 drops the "subject=" prefix; if there is no '=' the npos wraps to 0 and the
  // whole output is used.
  view.subject_cn = Field(subject.substr(subject.find('=') + 1), "CN");
  view.subject_o = Field(subject.substr(subject.find('=') + 1), "O");
  view.issuer_cn = Field(issuer.substr(issuer.find('=') + 1), "CN");
  view.issuer_o = Field(issuer.substr(issuer.find('=') + 1), "O");
  std::string hex = Run(base + "-noout -serial");
  hex = hex.substr(hex.find('=') + 1);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  // The hex is padded to an even length before it is split into bytes.
  if (hex.size() % 2) hex.insert(0, "0");
  // Each pair of hex digits becomes one byte: "80ABCDEF01" gives 80 AB CD EF 01, which the sign
  // rule below widens to six bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) view.serial += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // The encoded integer is positive: a first byte of 0x80 or more gets a zero byte in front.
  if (!view.serial.empty() && static_cast<unsigned char>(view.serial[0]) >= 0x80) view.serial.insert(0, 1, '\0');
  const std::string start = Run(base + "-noout -startdate");
  const std::string end = Run(base + "-noout -enddate");
  view.start = ParseDate(start.substr(start.find('=') + 1));
  view.expiry = ParseDate(end.substr(end.find('=') + 1));
  view.der = Run(base + "-outform DER");
  view.pem = Run(base + "-outform PEM");
  return view;
}

// Copies the whole binary value into a string; a null value gives "", as does a zero-size one.
std::string Bytes(CefRefPtr<CefBinaryValue> value) {
  if (!value) return "";
  std::string bytes(value->GetSize(), '\0');
  value->GetData(&bytes[0], bytes.size(), 0);
  return bytes;
}

// keys_ holds one key each for root, intermediate and leaf; dir_ is where ReadWithOpenssl writes
// its file.
class CertificateTest : public ::testing::Test {
 protected:
  TestKey keys_[3];
  TempDir dir_;
};

// 2019-03-05 07:04:09 UTC and 2029-03-05 07:04:09 UTC.
constexpr time_t kStart = 1551769449;
constexpr time_t kExpiry = 1867302249;

// The root is self-signed with keys_[0], the intermediate is signed with the root key and the leaf
// with the intermediate key, so each issuer name matches the key that signs it.
TEST_F(CertificateTest, ChainReadsAsOpensslReadsIt) {
  const CertificateName root{{{"CN", "Test Root"}, {"O", "Root Org"}}};
  const CertificateName middle{{{"CN", "Test Intermediate"}, {"O", "Middle Org"}}};
  const CertificateName leaf{{{"O", "Leaf Org"}, {"CN", "leaf.example"}}};
  const std::string root_der = MakeDerCertificate(root, root, "01", kStart, kExpiry, keys_[0]);
  const std::string middle_der = MakeDerCertificate(middle, root, "02", kStart, kExpiry, keys_[1], &keys_[0]);
  const std::string leaf_der = MakeDerCertificate(leaf, middle, "80ABCDEF01", kStart, kExpiry, keys_[2], &keys_[1]);

  // The leaf comes first and its issuers follow, nearest first; that order is what der_chain[0]
  // and der_chain[1] are checked against.
  auto cert = cef::testing::MakeCertificate({leaf_der, middle_der, root_der});
  ASSERT_NE(nullptr, cert);
  const OpensslView view = ReadWithOpenssl(dir_, leaf_der);
  ASSERT_EQ("leaf.example", view.subject_cn);
  EXPECT_EQ(view.subject_cn, cert->GetSubject()->GetDisplayName().ToString());
  EXPECT_EQ(view.issuer_cn, cert->GetIssuer()->GetDisplayName().ToString());
  EXPECT_EQ(view.serial, Bytes(cert->GetSerialNumber()));
  // 0x80 has its high bit set, so the encoded positive integer gains a leading zero byte: six
  // bytes in all.
  EXPECT_EQ(std::string("\0\x80\xAB\xCD\xEF\x01", 6), Bytes(cert->GetSerialNumber()));
  EXPECT_EQ(view.start, cert->GetValidStart().GetTimeT());
  EXPECT_EQ(view.expiry, cert->GetValidExpiry().GetTimeT());
  // Months count from 1, so March is 3.
  EXPECT_EQ(2019, cert->GetValidStart().year);
  EXPECT_EQ(3, cert->GetValidStart().month);
  EXPECT_EQ(5, cert->GetValidStart().day_of_month);
  EXPECT_EQ(view.der, Bytes(cert->GetDEREncoded()));
  EXPECT_EQ(view.pem, Bytes(cert->GetPEMEncoded()));

  // The chain holds only the issuers, not the leaf itself.
  ASSERT_EQ(2u, cert->GetIssuerChainSize());
  CefX509Certificate::IssuerChainBinaryList der_chain, pem_chain;
  cert->GetDEREncodedIssuerChain(der_chain);
  cert->GetPEMEncodedIssuerChain(pem_chain);
  ASSERT_EQ(2u, der_chain.size());
  EXPECT_EQ(middle_der, Bytes(der_chain[0]));
  EXPECT_EQ(root_der, Bytes(der_chain[1]));
  // This second read replaces cert.der, which is harmless because view already holds its copies.
  EXPECT_EQ(ReadWithOpenssl(dir_, root_der).pem, Bytes(pem_chain[1]));
}

// With no CN the display name is the first O, and with neither CN nor O it is the OU; the two O
// values check that the first one wins.
TEST_F(CertificateTest, DisplayNameFallsBackToOrganisationThenUnit) {
  const CertificateName org_only{{{"OU", "Unit A"}, {"O", "Only Org"}, {"O", "Second Org"}}};
  const CertificateName unit_only{{{"OU", "Unit B"}}};
  const std::string der = MakeDerCertificate(org_only, unit_only, "05", kStart, kExpiry, keys_[0]);
  auto cert = cef::testing::MakeCertificate({der});
  ASSERT_NE(nullptr, cert);
  const OpensslView view = ReadWithOpenssl(dir_, der);
  EXPECT_EQ(view.subject_o, cert->GetSubject()->GetDisplayName().ToString());
  EXPECT_EQ("Only Org", cert->GetSubject()->GetDisplayName().ToString());
  // The common name doesn't fall back: an absent CN reads as an empty string.
  EXPECT_EQ("", cert->GetSubject()->GetCommonName().ToString());
  EXPECT_EQ("Unit B", cert->GetIssuer()->GetDisplayName().ToString());
  // A single certificate gives an empty issuer chain.
  EXPECT_EQ(0u, cert->GetIssuerChainSize());
}

// A name with no attributes comes back as a null name object, not an empty one; serial 7F is below
// 0x80, so it stays one byte.
TEST_F(CertificateTest, EmptyNamesAreNull) {
  const std::string der =
      MakeDerCertificate(CertificateName{}, CertificateName{}, "7F", kStart, kExpiry, keys_[0]);
  auto cert = cef::testing::MakeCertificate({der});
  ASSERT_NE(nullptr, cert);
  EXPECT_EQ(nullptr, cert->GetSubject());
  EXPECT_EQ(nullptr, cert->GetIssuer());
  EXPECT_EQ(std::string("\x7F"), Bytes(cert->GetSerialNumber()));
}

// Refused in every case: an empty list, bytes that aren't DER, valid DER followed by one extra
// byte, and a chain whose second entry is cut short by one byte.
TEST_F(CertificateTest, ChainsThatAreNotCertificatesAreRefused) {
  const CertificateName name{{{"CN", "x"}}};
  const std::string der = MakeDerCertificate(name, name, "01", kStart, kExpiry, keys_[0]);
  EXPECT_EQ(nullptr, cef::testing::MakeCertificate({}));
  EXPECT_EQ(nullptr, cef::testing::MakeCertificate({"not a certificate"}));
  EXPECT_EQ(nullptr, cef::testing::MakeCertificate({der + "x"}));
  EXPECT_EQ(nullptr, cef::testing::MakeCertificate({der, der.substr(0, der.size() - 1)}));
}

// The cef_time_t fields are year, month, day_of_week, day_of_month, hour, minute, second and
// millisecond; 1970-01-01 was a Thursday, so 4 there and 2 for a Tuesday both count from Sunday as
// 0.
TEST(CefTimeTest, ConvertsInUtc) {
  EXPECT_EQ(0, CefTime().GetTimeT());
  const struct {
    cef_time_t time;
    time_t value;
  } cases[] = {
      {{2020, 1, 0, 1, 0, 0, 0, 0}, 1577836800},
      {{2019, 3, 2, 5, 7, 4, 9, 0}, 1551769449},
      {{1970, 1, 4, 1, 0, 0, 1, 0}, 1},
  };
  // Each case is converted both ways; the check on the way back covers the date and the second.
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, CefTime(c.time).GetTimeT());
    const CefTime back(c.value);
    EXPECT_EQ(c.time.year, back.year);
    EXPECT_EQ(c.time.month, back.month);
    EXPECT_EQ(c.time.day_of_month, back.day_of_month);
    EXPECT_EQ(c.time.second, back.second);
  }
  EXPECT_EQ(2, CefTime(static_cast<time_t>(1551769449)).day_of_week);  // a Tuesday
}

// The status bits come back unchanged as a combined mask, and a null certificate is allowed.
TEST(CefSSLInfoTest, CarriesStatusAndCertificate) {
  auto info = cef::testing::MakeSSLInfo(static_cast<cef_cert_status_t>(CERT_STATUS_DATE_INVALID | CERT_STATUS_REVOKED),
                                        nullptr);
  EXPECT_EQ(CERT_STATUS_DATE_INVALID | CERT_STATUS_REVOKED, info->GetCertStatus());
  EXPECT_EQ(nullptr, info->GetX509Certificate());
}

}  // namespace

namespace {

// Answers certificate questions as a test sets it up.
class CertificateClient : public CefClient, public CefRequestHandler {
 public:
  // The same object also serves as the request handler, so both callbacks below reach this test's
  // state.
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t, const CefString&, CefRefPtr<CefSSLInfo>,
                          CefRefPtr<CefRequestCallback> callback) override {
    ++asked;
    kept = callback;
    return take;
  }
  bool OnSelectClientCertificate(CefRefPtr<CefBrowser>, bool, const CefString&, int,
                                 const X509CertificateList&,
                                 CefRefPtr<CefSelectClientCertificateCallback> callback) override {
    kept_selection = callback;
    return take;
  }
  // take is the return value for both handlers, asked counts only certificate-error calls, and the
  // two kept pointers let a test answer later or drop the last reference.
  bool take = false;
  int asked = 0;
  CefRefPtr<CefRequestCallback> kept;
  CefRefPtr<CefSelectClientCertificateCallback> kept_selection;
  IMPLEMENT_REFCOUNTING(CertificateClient);
};

// The sub-resource error passes false as its last argument; it is refused without asking, and
// asked ending at 1 shows that only the b.example error reached the client.
TEST(CefCertificateEventsTest, OnlyMainFrameNavigationsAskAndOnlyContinueLoads) {
  cef::testing::ScopedCef cef;
  CefRefPtr<CertificateClient> client = new CertificateClient;
  const int id = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://a.example/", client);
  // Reads the browser's main-frame URL at each call, so the checks show whether a navigation
  // committed.
  auto main = [&] { return cef::testing::BrowserSide(id)->GetMainFrame()->GetURL().ToString(); };

  const int sub = cef::testing::CertificateError(id, ERR_CERT_INVALID, "https://sub.example/x.js", nullptr, false);
  const int refused = cef::testing::CertificateError(id, ERR_CERT_INVALID, "https://b.example/", nullptr);
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(cef::testing::CertificateErrorOutcome(sub).asked);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::CertificateErrorOutcome(sub).continued);
  EXPECT_TRUE(cef::testing::CertificateErrorOutcome(refused).asked);
  EXPECT_EQ(std::optional<bool>(false), cef::testing::CertificateErrorOutcome(refused).continued);
  EXPECT_EQ(1, client->asked);

  client->take = true;
  const int waiting = cef::testing::CertificateError(id, ERR_CERT_INVALID, "https://c.example/", nullptr);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(std::nullopt, cef::testing::CertificateErrorOutcome(waiting).continued);
  // Only the first Continue counts, and true lets the navigation to c.example commit.
  client->kept->Continue(true);
  client->kept->Continue(false);  // only the first answer counts
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(std::optional<bool>(true), cef::testing::CertificateErrorOutcome(waiting).continued);
  EXPECT_EQ("https://c.example/", main());

  const int released = cef::testing::CertificateError(id, ERR_CERT_INVALID, "https://d.example/", nullptr);
  cef::testing::PumpUntilIdle();
  // Dropping the last reference without an answer is read as a refusal straight away, with no pump
  // needed, and the main frame stays on c.example.
  client->kept = nullptr;  // released without an answer
  EXPECT_EQ(std::optional<bool>(false), cef::testing::CertificateErrorOutcome(released).continued);
  EXPECT_EQ("https://c.example/", main());
}

// When the handler returns false the first offered certificate is selected; with none offered the
// answer is null; a taken request that is released without an answer becomes answered with null at
// the moment the reference drops.
TEST(CefCertificateEventsTest, ClientCertificatesDefaultToTheFirst) {
  cef::testing::ScopedCef cef;
  TestKey key;
  const CertificateName name{{{"CN", "mine"}}};
  auto offered = cef::testing::MakeCertificate({MakeDerCertificate(name, name, "01", 0, 100, key)});
  CefRefPtr<CertificateClient> client = new CertificateClient;
  const int id = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://a.example/", client);

  const int by_cef = cef::testing::SelectClientCertificate(id, "a.example", 443, {offered});
  const int none_offered = cef::testing::SelectClientCertificate(id, "a.example", 443, {});
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(cef::testing::ClientCertificateOutcome(by_cef).handled);
  EXPECT_EQ(offered.get(), cef::testing::ClientCertificateOutcome(by_cef).selected.get());
  EXPECT_TRUE(cef::testing::ClientCertificateOutcome(none_offered).answered);
  EXPECT_EQ(nullptr, cef::testing::ClientCertificateOutcome(none_offered).selected);

  client->take = true;
  const int released = cef::testing::SelectClientCertificate(id, "a.example", 443, {offered});
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(cef::testing::ClientCertificateOutcome(released).handled);
  EXPECT_FALSE(cef::testing::ClientCertificateOutcome(released).answered);
  client->kept_selection = nullptr;
  EXPECT_TRUE(cef::testing::ClientCertificateOutcome(released).answered);
  EXPECT_EQ(nullptr, cef::testing::ClientCertificateOutcome(released).selected);
}

}  // namespace
