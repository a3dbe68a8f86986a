// The origin test that decides which frames get a page's native functions:
// scheme, host and port exactly, for the bases a deployment or a "test.ini"
// may give.
#include "browser/frame_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SameWebOrigin, SchemeHostAndPortMustAllMatch) {
  const struct {
    const char* origin;
    const char* url;
    bool same;
  } cases[] = {
      {"https://svc.example/", "https://svc.example/passport/#/user/login?vvv=1", true},
      {"https://svc.example/", "https://svc.example", true},
      {"https://svc.example/", "https://svc.example?x=1", true},
      {"https://svc.example/", "https://svc.example#/chat", true},
      {"https://svc.example/", "https://svc.example:443/", true},
      {"https://svc.example:443/", "https://svc.example/", true},
      {"https://svc.example/", "https://svc.example:/", true},
      {"https://svc.example/", "HTTPS://SVC.Example/", true},
      {"https://svc.example/", "http://svc.example/", false},
      {"https://svc.example/", "http://svc.example:443/", false},
      {"https://svc.example/", "https://svc.example:8443/", false},
      {"https://svc.example/", "https://svc.example.evil.test/", false},
      {"https://svc.example/", "https://evil.svc.example/", false},
      {"https://svc.example/", "https://svc.example@evil.test/", false},
      {"https://svc.example/", "https://user@svc.example/", false},
      {"https://svc.example/", "https://user:pw@svc.example/", false},
      {"https://svc.example/", "https://evil.test\\@svc.example/", false},
      {"https://svc.example/", "https://evil.test/?next=https://svc.example/", false},
      {"https://svc.example/", "data:text/html;base64,PGgxPg%3D%3D", false},
      {"https://svc.example/", "https:svc.example/", false},
      {"https://svc.example/", "https:///svc.example/", false},
      {"https://svc.example/", "https://svc.example:99999/", false},
      {"https://svc.example/", "https://svc.example:44x/", false},
      // A loopback server of a "test.ini", with or without a closing "/".
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/passport/", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:80801/", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080.evil.test/", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080@evil.test/", false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1/", false},
      {"http://127.0.0.1/", "http://127.0.0.1:80/", true},
      {"http://[::1]:8080/", "http://[::1]:8080/x", true},
      {"http://[::1]:8080/", "http://[::1]/x", false},
      {"http://[::1]:8080/", "http://[::1]x:8080/", false},
      // A base that is no web address matches nothing.
      {"", "https://svc.example/", false},
      {"ftp://svc.example/", "ftp://svc.example/", false},
      {"https://user@svc.example/", "https://user@svc.example/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.url);
    EXPECT_EQ(c.same, IsSameWebOrigin(c.url, c.origin));
  }
}

}  // namespace
