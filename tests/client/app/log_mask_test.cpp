#include "app/LogMask.h"

#include <gtest/gtest.h>

#include <ostream>

#include "TestLabel.h"

namespace {

struct MaskCase {
  const char* input;
  const char* expected;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << test_support::TestLabel(c.input); }

class MaskSecretsTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskSecretsTest, HidesSecretsAndKeepsTheRest) { EXPECT_EQ(MaskSecrets(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, MaskSecretsTest,
    ::testing::Values(
        MaskCase{"", ""},
        MaskCase{"plain text without secrets", "plain text without secrets"},
        MaskCase{"ftp://user:pa55@10.0.0.1:21/logs/a.zip", "ftp://***@10.0.0.1:21/logs/a.zip"},
        // A raw "@" inside the password: the last "@" of the authority ends the user information.
        MaskCase{"ftp://user:p@ss@host/logs", "ftp://***@host/logs"},
        MaskCase{"ftp://user:p%40ss@host", "ftp://***@host"},
        MaskCase{"http://host/path?mail=a@b.c", "http://host/path?mail=a@b.c"},
        MaskCase{"url: http://u:p@a/x and https://v:q@b/y", "url: http://***@a/x and https://***@b/y"},
        MaskCase{"http://h/v1/x?uid=1&ticket=T0k3n&wxuin=9", "http://h/v1/x?uid=1&ticket=***&wxuin=9"},
        MaskCase{"http://h/v1/x?ticket=abc", "http://h/v1/x?ticket=***"},
        MaskCase{"?ticket=a%2Bb%26c#frag", "?ticket=***#frag"},
        MaskCase{"?ticket=&x=1", "?ticket=***&x=1"},
        MaskCase{"?myticket=abc&ticketing=1", "?myticket=abc&ticketing=1"},
        MaskCase{"{\"uid\":1,\"ticket\":\"s3cr\\\"et\",\"wx_uin\":\"7\"}", "{\"uid\":1,\"ticket\":\"***\",\"wx_uin\":\"7\"}"},
        MaskCase{"{ \"ticket\" : \"abc\" }", "{ \"ticket\" : \"***\" }"},
        MaskCase{"{\"ticket\":12345}", "{\"ticket\":***}"},
        MaskCase{"{\"ticket\":\"unterminated", "{\"ticket\":\"***"},
        MaskCase{"{\"ticket_id\":\"keep\"}", "{\"ticket_id\":\"keep\"}"},
        MaskCase{"ZEL_UID_1,ZEL_UNITID_2,ZEL_TICKET_a,b;c", "ZEL_UID_1,ZEL_UNITID_2,ZEL_TICKET_***"},
        MaskCase{"/trigger?account=ZEL_UID_1%2CZEL_UNITID_2%2CZEL_TICKET_xyz&v=1",
                 "/trigger?account=ZEL_UID_1%2CZEL_UNITID_2%2CZEL_TICKET_***&v=1"},
        MaskCase{"http://u:p@h/x?ticket=t&account=ZEL_TICKET_t", "http://***@h/x?ticket=***&account=ZEL_TICKET_***"},
        // A "ticket" member's value is one JSON token, whatever it holds.
        MaskCase{R"({"ticket":"ticket=x\"SECRET","uid":7})", R"({"ticket":"***","uid":7})"},
        MaskCase{R"({"ticket":"ZEL_TICKET_x\" SECRET","uid":7})", R"({"ticket":"***","uid":7})"},
        MaskCase{R"({"ticket":"a\\","uid":"b"})", R"({"ticket":"***","uid":"b"})"},
        MaskCase{R"({"ticket":{"a":"}\"","b":[1]},"uid":7})", R"({"ticket":***,"uid":7})"},
        MaskCase{R"({"ticket":["x",{"y":"]"}],"uid":7})", R"({"ticket":***,"uid":7})"},
        MaskCase{R"({"ticket":true,"a":null})", R"({"ticket":***,"a":null})"},
        MaskCase{R"({"ticket":-1.5e3})", R"({"ticket":***})"},
        // A broken earlier member does not take the real one along.
        MaskCase{R"({"ticket": "a\", "ticket":"SECRET"})", R"({"ticket": "***"ticket":"***"})"},
        MaskCase{R"(say "hi {"ticket":"SECRET"})", R"(say "hi {"ticket":"***"})"},
        // Inside a JSON string a query value or account text ends with the string.
        MaskCase{R"({"url":"http://h/?ticket=x\"SECRET","k":1})", R"({"url":"http://h/?ticket=***","k":1})"},
        MaskCase{R"({"a":"ZEL_UID_1,ZEL_TICKET_x y\"z","k":1})", R"({"a":"ZEL_UID_1,ZEL_TICKET_***","k":1})"},
        MaskCase{R"(?ticket=abc{"ticket":"x y"})", R"(?ticket=***"ticket":"***"})"},
        // A plain account text: the ticket is its last part and may hold anything.
        MaskCase{R"(ZEL_UID_1,ZEL_UNITID_2,ZEL_TICKET_a b"c&d e)", "ZEL_UID_1,ZEL_UNITID_2,ZEL_TICKET_***"},
        MaskCase{"ZEL_UID_1%2cZEL_TICKET_a%22b&x=1", "ZEL_UID_1%2cZEL_TICKET_***&x=1"},
        // A member name is read as JSON reads it: escapes spell "ticket" too.
        MaskCase{R"({"tick\u0065t":"SECRET","uid":7})", R"({"tick\u0065t":"***","uid":7})"},
        MaskCase{R"({"\u0074icket" : 918273,"uid":7})", R"({"\u0074icket" : ***,"uid":7})"},
        MaskCase{R"({"ti\u0063\u006B\u0065\u0074":["S"]})", R"({"ti\u0063\u006B\u0065\u0074":***})"},
        MaskCase{R"({"t\icket":"keep","tick\u0065ts":"keep"})", R"({"t\icket":"keep","tick\u0065ts":"keep"})"}));

}  // namespace
