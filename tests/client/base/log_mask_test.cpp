#include "base/LogMask.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "SecretPieces.h"
#include "TestLabel.h"
#include "TicketSpellings.h"
#include "services/HttpParameters.h"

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
        MaskCase{R"({"t\icket":"keep","tick\u0065ts":"keep"})", R"({"t\icket":"keep","tick\u0065ts":"keep"})"},
        // A query parameter after a JSON escape of "&" or "?" ends at the next
        // escaped "&" or "#", or with the string.
        MaskCase{R"({"url":"https://h/a?uid=1\u0026ticket=S\u0026k=1"})",
                 R"({"url":"https://h/a?uid=1\u0026ticket=***\u0026k=1"})"},
        MaskCase{R"({"url":"https://h/a\u003fticket=S%26T\u0023f","k":1})",
                 R"({"url":"https://h/a\u003fticket=***\u0023f","k":1})"},
        MaskCase{R"({"url":"https://h/a\u003Fticket=S T"})", R"({"url":"https://h/a\u003Fticket=*** T"})"},
        MaskCase{R"({"m":"{\"u\":\"h?a=1\\u0026TICKET=S\\u0026k=1\"}"})",
                 R"({"m":"{\"u\":\"h?a=1\\u0026TICKET=***\\u0026k=1\"}"})"},
        // A query inside a percent-encoded parameter, encoded once or twice: the
        // value ends at an "&" or "#" of that query; its own are encoded once more.
        MaskCase{"?next=https%3A%2F%2Fh%2Fx%3Fuid%3D7%26ticket%3DS%2526T%26k%3D1&v=2",
                 "?next=https%3A%2F%2Fh%2Fx%3Fuid%3D7%26ticket%3D***%26k%3D1&v=2"},
        MaskCase{"?next=https%3a%2f%2fh%2fx%3fTicket%3dS%2523T%23top",
                 "?next=https%3a%2f%2fh%2fx%3fTicket%3d***%23top"},
        MaskCase{"?next=%2Fx%3Fticket%3DS&v=2", "?next=%2Fx%3Fticket%3D***&v=2"},
        MaskCase{"?a=%253Fb%253D1%2526ticket%253DS%252526T%2526k%253D1%26y%3D1&v=2",
                 "?a=%253Fb%253D1%2526ticket%253D***%2526k%253D1%26y%3D1&v=2"},
        MaskCase{"?a=%253Fticket%253DS%2525x%2523f%26y%3D1", "?a=%253Fticket%253D***%2523f%26y%3D1"},
        MaskCase{"?a=%253Fticket%253DS%26y%3D1", "?a=%253Fticket%253D***%26y%3D1"},
        // The name in any letter case.
        MaskCase{R"({"TICKET":"a b","uid":7})", R"({"TICKET":"***","uid":7})"},
        MaskCase{"?Ticket=a%20b&x=1", "?Ticket=***&x=1"},
        // Script object text: bare or single-quoted names and values.
        MaskCase{R"({ticket: 'a\'b c', uid: 7})", R"({ticket: '***', uid: 7})"},
        MaskCase{R"({'Ticket':'a b','uid':'7'})", R"({'Ticket':'***','uid':'7'})"},
        MaskCase{R"({"ticket":'a"b','uid':7})", R"({"ticket":'***','uid':7})"},
        // JSON escaped inside a string, once or twice, or standing in free text.
        MaskCase{R"({"m":"{\"ticket\":\"a \\\"b\",\"k\":1}"})", R"({"m":"{\"ticket\":\"***\",\"k\":1}"})"},
        MaskCase{R"({"m":"{\\\"ticket\\\":\\\"a b\\\"}"})", R"({"m":"{\\\"ticket\\\":\\\"***\\\"}"})"},
        MaskCase{R"(got {\"Ticket\":\"a b\"} ok)", R"(got {\"Ticket\":\"***\"} ok)"},
        // Free text: "name: value" and "name = value" to the end of the line,
        // whatever the value starts with.
        MaskCase{"console: ticket: a b\"c d\nnext", "console: ticket: ***\nnext"},
        MaskCase{"Ticket = a&b c\r\nnext", "Ticket = ***\r\nnext"},
        MaskCase{"ticket:\"a b\" and more\nnext", "ticket:***\nnext"},
        MaskCase{"ticket=\"a b\" more", "ticket=***"},
        MaskCase{R"({"msg":"login ticket: a b","k":1})", R"({"msg":"login ticket: ***","k":1})"},
        MaskCase{R"({"msg":"x\nticket: a b","k":1})", R"({"msg":"x\nticket: ***","k":1})"},
        // A ticket name in the text before: the mask goes through the real ticket too.
        MaskCase{R"({note: 'x {ticket:', ticket: 'a b c d'})", R"({note: 'x {ticket:'***})"},
        MaskCase{R"({"data":"{\"note\":\"h?ticket=\",\"ticket\":\"a b#c d\"}"})",
                 R"({"data":"{\"note\":\"h?ticket=***"})"},
        MaskCase{R"({"data":"{\"note\":\"k\\\"ticket\\\": {\",\"Ticket\":\"a b c d\"}"})",
                 R"({"data":"{\"note\":\"k\\\"ticket\\\": ***\",\"Ticket\":\"***\"}"})"},
        // Other words that begin with the name, and the name without a value.
        MaskCase{"tickets: 3, ticketId=5, ticket_id: 6, myticket: 7, ticket.id = 8, the ticket counter",
                 "tickets: 3, ticketId=5, ticket_id: 6, myticket: 7, ticket.id = 8, the ticket counter"},
        MaskCase{R"({"tickets":"8","ticketId":"9",'ticket_no':'1',ticketNo: '2'})",
                 R"({"tickets":"8","ticketId":"9",'ticket_no':'1',ticketNo: '2'})"},
        // The same words after an escape, and the name after an escaped letter.
        MaskCase{R"({"u":"h?a=1\u0026tickets=8\u0026ticketId=9\u0041ticket=1"})",
                 R"({"u":"h?a=1\u0026tickets=8\u0026ticketId=9\u0041ticket=1"})"},
        MaskCase{"?next=%2Fx%3Ftickets%3D8%26ticketId%3D9%26ticket_no%3D1%41ticket%3D2",
                 "?next=%2Fx%3Ftickets%3D8%26ticketId%3D9%26ticket_no%3D1%41ticket%3D2"},
        // Every \u and \x escape stands for its character before the name, in
        // the separator and at the end of the value.
        MaskCase{R"({"url":"https://h/a?uid\u003d1\u0026ticket\u003dSECRET\u0026k=1"})",
                 R"({"url":"https://h/a?uid\u003d1\u0026ticket\u003d***\u0026k=1"})"},
        MaskCase{R"({"m":"{\"url\":\"https://h/a?uid\\u003d1\\u0026ticket\\u003dSECRET\\u0026k=1\"}"})",
                 R"({"m":"{\"url\":\"https://h/a?uid\\u003d1\\u0026ticket\\u003d***\\u0026k=1\"}"})"},
        MaskCase{R"(go('h?a=1\x26ticket=SECRET\x26k=1'))", R"(go('h?a=1\x26ticket=***\x26k=1'))"},
        MaskCase{R"(go("h?a=1\x26TICKET\x3dSECRET\x23top"))", R"(go("h?a=1\x26TICKET\x3d***\x23top"))"},
        MaskCase{R"({"u":"h?ticket=SECRET\u0020and more"})", R"({"u":"h?ticket=***\u0020and more"})"},
        MaskCase{R"({"msg":"login ticket\u003a a b","k":1})", R"({"msg":"login ticket\u003a ***","k":1})"},
        MaskCase{R"({"u":"h?a=1\u0026tick\u0065t=SECRET\u0026k=1"})", R"({"u":"h?a=1\u0026tick\u0065t=***\u0026k=1"})"},
        MaskCase{R"(go('h?\x74icket\x3dSECRET\x26k=1'))", R"(go('h?\x74icket\x3d***\x26k=1'))"},
        MaskCase{R"({"m":"{\"tick\\u0065t\":\"a b\",\"k\":1}"})", R"({"m":"{\"tick\\u0065t\":\"***\",\"k\":1}"})"},
        MaskCase{R"({"u":"h?tick\u0065ts=8\u0026ticket\u0073=9\u0026ticket\x5fno=1"})",
                 R"({"u":"h?tick\u0065ts=8\u0026ticket\u0073=9\u0026ticket\x5fno=1"})"},
        // A JSON object percent-encoded into a form or query value.
        MaskCase{"data=%7B%22uid%22%3A1%2C%22ticket%22%3A%22SECRET%22%7D&v=1",
                 "data=%7B%22uid%22%3A1%2C%22ticket%22%3A%22***%22%7D&v=1"},
        MaskCase{"data=%7B%22Ticket%22%3A+12345%2C%22uid%22%3A1%7D", "data=%7B%22Ticket%22%3A+***%2C%22uid%22%3A1%7D"},
        MaskCase{"?a=%257B%2522ticket%2522%253A%2522S%25255C%252522T%2522%257D%26b%3D1",
                 "?a=%257B%2522ticket%2522%253A%2522***%2522%257D%26b%3D1"},
        MaskCase{"data=%7B%22note%22%3A%22%3Fticket%3Dx%22%2C%22ticket%22%3A%22S%26T%22%7D",
                 "data=%7B%22note%22%3A%22%3Fticket%3D***%22%2C%22ticket%22%3A%22***%22%7D"},
        // An encoded value ends with the string it lies in, and at a raw
        // character that an encoder never leaves ("/", "?").
        MaskCase{R"({"data":"{\"note\":\"/trigger?account=ZEL_UID_1%2CZEL_UNITID_2%2CZEL_TICKET_abc\",\"ticket\":\"ab SECRET\"}"})",
                 R"({"data":"{\"note\":\"/trigger?account=ZEL_UID_1%2CZEL_UNITID_2%2CZEL_TICKET_***\",\"ticket\":\"***\"}"})"},
        MaskCase{"https://h/r/https%3A%2F%2Fh%2Fx%3Fticket%3DSECRET/next/path?x=1",
                 "https://h/r/https%3A%2F%2Fh%2Fx%3Fticket%3D***/next/path?x=1"},
        MaskCase{"?next=%2Fx%3Fticket%3DSECRET?y=1", "?next=%2Fx%3Fticket%3D***?y=1"},
        MaskCase{R"({"u":"?next=%2Fx%3Fticket%3DS'(*)!%26k%3D1"})", R"({"u":"?next=%2Fx%3Fticket%3D***%26k%3D1"})"},
        // Quotes of a script object written as escapes (HTML-safe JSON writers, scripts).
        MaskCase{R"({"log":"{\u0027ticket\u0027:\u0027a b\u0027,\u0027k\u0027:1}"})",
                 R"({"log":"{\u0027ticket\u0027:\u0027***\u0027,\u0027k\u0027:1}"})"},
        MaskCase{R"(go('{\x27Ticket\x27 : \x27a b\x27}'); next)", R"(go('{\x27Ticket\x27 : \x27***\x27}'); next)"},
        MaskCase{R"({"d":"{\u0022ticket\u0022:\u0022a b\u0022,\u0022k\u0022:1}"})",
                 R"({"d":"{\u0022ticket\u0022:\u0022***\u0022,\u0022k\u0022:1}"})"},
        // Encoded JSON with spaces before the colon, or with only its quotes encoded.
        MaskCase{"data=%7B%22ticket%22+%3A+%22a+b%22%7D&v=1", "data=%7B%22ticket%22+%3A+%22***%22%7D&v=1"},
        MaskCase{"data=%7B%22ticket%22%20%3A%2012345%7D&v=1", "data=%7B%22ticket%22%20%3A%20***%7D&v=1"},
        MaskCase{"?data={%22ticket%22:%22a%20b%22}&v=1", "?data={%22ticket%22:%22***%22}&v=1"},
        // Encoders that leave "/" as it is (Python's quote, encodeURI): a raw
        // "/" ends no value unless the same encoded text writes "/" as "%2F".
        MaskCase{"x%3Fticket%3Dab/cdefghijkl", "x%3Fticket%3D***"},
        MaskCase{"https://h/r?next=/x%3Fticket%3Dab/cdefghijkl%26k%3D1&v=2",
                 "https://h/r?next=/x%3Fticket%3D***%26k%3D1&v=2"},
        MaskCase{"data=%7B%22uid%22%3A%207%2C%20%22ticket%22%3A%20%22ab/cdefghijkl%22%2C%20%22k%22%3A%201%7D&v=2",
                 "data=%7B%22uid%22%3A%207%2C%20%22ticket%22%3A%20%22***%22%2C%20%22k%22%3A%201%7D&v=2"},
        MaskCase{"data=%7B%22uid%22:7,%22ticket%22:%22ab/cdefghijkl==%22,%22k%22:1%7D&v=2",
                 "data=%7B%22uid%22:7,%22ticket%22:%22***%22,%22k%22:1%7D&v=2"},
        // encodeURI leaves ":", "/" and "@": what reads as user information holds the member.
        MaskCase{"data=%7B%22note%22:%22see://u%22,%22ticket%22:%22ab@cdefghijkl%22%7D&v=1",
                 "data=%7B%22note%22:%22see://***%22%7D&v=1"},
        // encodeURI twice leaves ":" raw; encodeURIComponent over encodeURI
        // encodes it once while the quotes are encoded twice.
        MaskCase{"d=%257B%2522uid%2522:7,%2522ticket%2522:%2522ab/cdefghijkl==%2522,%2522k%2522:1%257D&v=2",
                 "d=%257B%2522uid%2522:7,%2522ticket%2522:%2522***%2522,%2522k%2522:1%257D&v=2"},
        MaskCase{"d=%257B%2522uid%2522%3A7%2C%2522ticket%2522%3A%2522ab%2Fcdefghijkl%3D%3D%2522%2C%2522k%2522%3A1"
                 "%257D&v=2",
                 "d=%257B%2522uid%2522%3A7%2C%2522ticket%2522%3A%2522***%2522%2C%2522k%2522%3A1%257D&v=2"},
        MaskCase{"d=%257B%2522ticket%2522%3A%255B%2522v1%2522%2C%2522ab%2Fcdefghijkl%3D%3D%2522%255D%2C%2522k%2522"
                 "%3A1%257D&v=2",
                 "d=%257B%2522ticket%2522%3A***%2C%2522k%2522%3A1%257D&v=2"},
        MaskCase{"d=%257B%2522d%2522%3A%2522%257B%255C%2522u%255C%2522%3A7%2C%255C%2522ticket%255C%2522%3A%255C%2522"
                 "ab%2Fcdefghijkl%3D%3D%255C%2522%2C%255C%2522k%255C%2522%3A1%257D%2522%257D&v=2",
                 "d=%257B%2522d%2522%3A%2522%257B%255C%2522u%255C%2522%3A7%2C%255C%2522ticket%255C%2522%3A%255C%2522"
                 "***%255C%2522%2C%255C%2522k%255C%2522%3A1%257D%2522%257D&v=2"},
        // Encoded JSON whose ticket is an array or an object.
        MaskCase{"data=%7B%22ticket%22%3A%5B%22v1%22%2C%22SECRET%2Fx%3D%3D%22%5D%2C%22k%22%3A1%7D&v=2",
                 "data=%7B%22ticket%22%3A***%2C%22k%22%3A1%7D&v=2"},
        MaskCase{"data=%7B%22ticket%22%3A%7B%22a%22%3A%22v1%22%2C%22b%22%3A%5B%22SECRET%22%5D%7D%2C%22k%22%3A1%7D&v=2",
                 "data=%7B%22ticket%22%3A***%2C%22k%22%3A1%7D&v=2"},
        // Encoded JSON holding escaped JSON, once and twice, and HTML-safe JSON encoded.
        MaskCase{"data=%7B%22d%22%3A%22%7B%5C%22uid%5C%22%3A7%2C%5C%22ticket%5C%22%3A%5C%22ab%2Fcdefghijkl%5C%22%2C"
                 "%5C%22k%5C%22%3A1%7D%22%2C%22k%22%3A1%7D&v=2",
                 "data=%7B%22d%22%3A%22%7B%5C%22uid%5C%22%3A7%2C%5C%22ticket%5C%22%3A%5C%22***%5C%22%2C"
                 "%5C%22k%5C%22%3A1%7D%22%2C%22k%22%3A1%7D&v=2"},
        MaskCase{"data=%7B%22d%22%3A%22%7B%5C%22e%5C%22%3A%5C%22%7B%5C%5C%5C%22ticket%5C%5C%5C%22%3A%5C%5C%5C%22"
                 "ab%2Fcdefghijkl%5C%5C%5C%22%2C%5C%5C%5C%22k%5C%5C%5C%22%3A1%7D%5C%22%7D%22%7D&v=2",
                 "data=%7B%22d%22%3A%22%7B%5C%22e%5C%22%3A%5C%22%7B%5C%5C%5C%22ticket%5C%5C%5C%22%3A%5C%5C%5C%22"
                 "***%5C%5C%5C%22%2C%5C%5C%5C%22k%5C%5C%5C%22%3A1%7D%5C%22%7D%22%7D&v=2"},
        MaskCase{"data=%7B%22d%22%3A%22%7B%5Cu0022ticket%5Cu0022%3A%5Cu0022ab%2Fcdefghijkl%5Cu0022%2C%5Cu0022k"
                 "%5Cu0022%3A1%7D%22%7D&v=2",
                 "data=%7B%22d%22%3A%22%7B%5Cu0022ticket%5Cu0022%3A%5Cu0022***%5Cu0022%2C%5Cu0022k"
                 "%5Cu0022%3A1%7D%22%7D&v=2"},
        // An HTML-safe writer over text that holds escaped JSON, and that escaped once more.
        MaskCase{R"({"log":"{\\\u0022ticket\\\u0022:\\\u0022ab/cdefghijkl\\\u0022,\\\u0022k\\\u0022:1}","k":1})",
                 R"({"log":"{\\\u0022ticket\\\u0022:\\\u0022***\\\u0022,\\\u0022k\\\u0022:1}","k":1})"},
        MaskCase{R"({"m":"{\"log\":\"{\\\\\\u0022ticket\\\\\\u0022:\\\\\\u0022ab/cdefghijkl\\\\\\u0022,\\\\\\u0022k\\\\\\u0022:1}\",\"k\":1}"})",
                 R"({"m":"{\"log\":\"{\\\\\\u0022ticket\\\\\\u0022:\\\\\\u0022***\\\\\\u0022,\\\\\\u0022k\\\\\\u0022:1}\",\"k\":1}"})"}));

// Every spelling of a ticket, with a ticket made of what ends values early:
// quotes, backslashes, "&", "%", spaces and non-ASCII text. No piece of four
// bytes of the ticket, as it is or as the text writes it, survives, and the
// text after the value stays.
TEST(MaskSecretsSpellings, NoPieceOfTheTicketSurvivesInAnySpelling) {
  // Raw in free text it starts with a quote that does not close it.
  const std::string ticket = "\"Tk\"q1\\w&x%20 y/\"\\z 票据 'Q9\\";
  using test_support::JsonEscape;
  using test_support::ScriptEscape;
  const auto raw = [](const std::string& t) { return t; };
  const auto json = [](const std::string& t) { return JsonEscape(t); };
  const auto json2 = [](const std::string& t) { return JsonEscape(t, 2); };
  const auto json3 = [](const std::string& t) { return JsonEscape(t, 3); };
  const auto json4 = [](const std::string& t) { return JsonEscape(t, 4); };
  const auto script = [](const std::string& t) { return ScriptEscape(t); };
  const auto script_in_json = [](const std::string& t) { return JsonEscape(ScriptEscape(t)); };
  const auto html_safe_script = [](const std::string& t) {
    return test_support::HtmlSafeJsonEscape(ScriptEscape(t));
  };
  const auto url = [](const std::string& t) { return UrlEncode(t); };
  const auto url2 = [](const std::string& t) { return test_support::UrlEncode(t, 2); };
  const auto url3 = [](const std::string& t) { return test_support::UrlEncode(t, 3); };
  const auto url_json = [](const std::string& t) { return UrlEncode(JsonEscape(t)); };
  using test_support::HexQuoteJsonEscape;
  using test_support::PercentEncode;
  constexpr char kComponent[] = "!*'()";  // what encodeURIComponent leaves
  const auto component = [&](const std::string& t) { return PercentEncode(t, kComponent); };
  const auto quote = [](const std::string& t) { return PercentEncode(t, "/"); };  // Python's quote
  const auto quote2 = [](const std::string& t) { return PercentEncode(PercentEncode(t, "/"), "/"); };
  const auto quote_json = [](const std::string& t) { return PercentEncode(JsonEscape(t), "/"); };
  const auto component_json = [](const std::string& t) { return PercentEncode(JsonEscape(t), "!*'()"); };
  const auto component_json2 = [](const std::string& t) { return PercentEncode(JsonEscape(t, 2), "!*'()"); };
  const auto component_json3 = [](const std::string& t) { return PercentEncode(JsonEscape(t, 3), "!*'()"); };
  const auto component_hex_quote = [](const std::string& t) {
    return PercentEncode(HexQuoteJsonEscape(JsonEscape(t)), "!*'()");
  };
  const auto hex_quote_json2 = [](const std::string& t) { return HexQuoteJsonEscape(JsonEscape(t, 2)); };
  const auto json_hex_quote_json2 = [](const std::string& t) { return JsonEscape(HexQuoteJsonEscape(JsonEscape(t, 2))); };
  const auto url2_json = [](const std::string& t) { return test_support::UrlEncode(JsonEscape(t), 2); };
  struct Case {
    const char* name;
    std::string before;
    std::string (*write)(const std::string&);
    std::string after;
    const char* kept = nullptr;  // the end of the text that stays; all of after when null
  };
  const Case cases[] = {
      // Masked before.
      {"JSON member", R"({"uid":7,"ticket":")", json, R"(","k":1})"},
      {"JSON member, escaped name", R"({"tick\u0065t" : ")", json, R"(","k":1})"},
      {"query parameter", "http://h/x?uid=1&ticket=", url, "&k=1"},
      {"account text", "ZEL_UID_1,ZEL_UNITID_2,ZEL_TICKET_", raw, ""},
      {"encoded account", "/trigger?account=ZEL_UID_1%2CZEL_UNITID_2%2CZEL_TICKET_", url, "&v=1"},
      // A query parameter after a JSON escape of "&" or "?".
      {"query after an escaped &", R"({"url":"https://h/a?uid=1\u0026ticket=)", url, R"(\u0026k=1","k":1})"},
      {"query after an escaped ?", R"({"url":"https://h/a\u003Fticket=)", url, R"(\u0023top","k":1})"},
      {"query after an escape, escaped again", R"({"m":"{\"u\":\"h?a=1\\u0026ticket=)", url,
       R"(\\u0026k=1\"}","k":1})"},
      // A query inside a percent-encoded parameter.
      {"query in an encoded parameter", "http://h/login?next=https%3A%2F%2Fh%2Fx%3Fuid%3D7%26ticket%3D", url2,
       "%26k%3D1&v=1"},
      {"first parameter of an encoded query", "http://h/login?next=%2Fx%3FTicket%3D", url2, "%23top&v=1"},
      {"query in a doubly encoded parameter", "http://h/login?next=%252Fx%253Fuid%253D7%2526ticket%253D", url3,
       "%2526k%253D1%26w%3D1&v=1"},
      // Other letter cases.
      {"JSON member in upper case", R"({"uid":7,"TICKET":")", json, R"(","k":1})"},
      {"JSON member in mixed case", R"({"uid":7,"tIcKeT":")", json, R"(","k":1})"},
      {"query parameter, capitalised", "http://h/x?uid=1&Ticket=", url, "&k=1"},
      // Script object text.
      {"bare name", "{uid: 7, ticket: '", script, "', k: 1}"},
      {"single-quoted name", "{'uid':7,'ticket':'", script, "','k':1}"},
      {"double-quoted name, single-quoted value", R"({"uid":7,"Ticket":')", script, R"(',"k":1})"},
      {"single-quoted name, double-quoted value", R"({'uid':7,'ticket':")", json, R"(",'k':1})"},
      {"script object in a JSON string", R"({"log":"{uid: 7, ticket: ')", script_in_json, R"(', k: 1}","k":1})"},
      // JSON escaped inside strings.
      {"escaped once in a string", R"({"data":"{\"uid\":7,\"ticket\":\")", json2, R"(\",\"k\":1}","k":1})"},
      {"escaped twice in a string", R"({"data":"{\\\"ticket\\\":\\\")", json3, R"(\\\"}","k":1})"},
      {"escaped three times in a string", R"({"data":"{\\\\\\\"ticket\\\\\\\":\\\\\\\")", json4,
       R"(\\\\\\\"}","k":1})"},
      {"escaped in free text", R"(got {\"uid\":7,\"TICKET\":\")", json2, R"(\"} ok)"},
      {"escaped in an array", R"({"data":"[1,{\"ticket\": \")", json2, R"(\"}]","k":1})"},
      // Free text.
      {"name: value", "console: ticket: ", raw, "\nnext line"},
      {"name = value", "console: ticket = ", raw, "\r\nnext line"},
      {"name:value in upper case", "TICKET:", raw, "\nnext line"},
      {"name= value", "ticket= ", raw, "\nnext line"},
      {"name: quoted value", "ticket: \"", json, "\" and more\nnext line", "\nnext line"},
      {"name=quoted value", "ticket=\"", json, "\" and more\nnext line", "\nnext line"},
      {"name: single-quoted value", "ticket: '", script, "' and more\nnext line", "\nnext line"},
      {"name: value in a JSON string", R"({"msg":"login ticket: )", json, R"(","k":1})"},
      {"name: value after an escaped line end", R"({"msg":"ok\nticket: )", json, R"(","k":1})"},
      // Escapes of "=", "&" and "#": JSON writers that escape both, scripts.
      {"query after escaped & and =", R"({"url":"https://h/a?uid\u003d1\u0026ticket\u003d)", url,
       R"(\u0026k=1","k":1})"},
      {"query after escaped & and =, escaped again", R"({"m":"{\"u\":\"h?a\\u003d1\\u0026ticket\\u003d)", url,
       R"(\\u0026k=1\"}","k":1})"},
      {"query after hex escapes", R"(go('h?a=1\x26ticket\x3d)", url, R"(\x23top'); next)"},
      {"escaped letters in a parameter name", R"({"url":"https://h/a?uid=1\u0026tick\u0065t=)", url,
       R"(\u0026k=1","k":1})"},
      {"escaped letter in a member name escaped in a string", R"({"data":"{\"uid\":7,\"t\\u0069cket\":\")", json2,
       R"(\",\"k\":1}","k":1})"},
      // JSON percent-encoded into a form or query value, once or twice.
      {"JSON object in a form value", "http://h/x?data=%7B%22uid%22%3A7%2C%22ticket%22%3A%22", url_json,
       "%22%2C%22k%22%3A1%7D&v=1"},
      {"JSON object in an encoded parameter", "http://h/x?next=%2Fx%3Fdata%3D%257B%2522Ticket%2522%253A%2522",
       url2_json, "%2522%257D%26w%3D1&v=1"},
      // Encoded values that end with their escaped string or a raw "/".
      {"encoded account in an escaped string", R"({"data":"{\"note\":\"/trigger?account=ZEL_UID_1%2CZEL_TICKET_)", url,
       R"(\",\"k\":1}","k":1})"},
      {"encoded query in a path", "https://h/r/https%3A%2F%2Fh%2Fx%3Fticket%3D", url2, "/next/path?x=1"},
      // Script object text in a JSON string whose writer escapes "'" too.
      {"script object in an HTML-safe JSON string", R"({"log":"{\u0027uid\u0027:7,\u0027ticket\u0027:\u0027)",
       html_safe_script, R"(\u0027,\u0027k\u0027:1}","k":1})"},
      {"encoded JSON with spaces around the colon", "http://h/x?data=%7B%22ticket%22+%3A+%22", url_json,
       "%22%7D&v=1"},
      {"JSON with encoded quotes in a query value", "http://h/x?data={%22uid%22:7,%22ticket%22:%22", url_json,
       "%22}&v=1"},
      // Encoders that leave "/", and encoded JSON holding escaped or HTML-safe JSON.
      {"query encoded by Python's quote", "https://h/r?next=" + quote("/x?uid=7&ticket="), quote2,
       quote("&k=1") + "&v=2"},
      {"JSON encoded by Python's quote", "http://h/x?data=" + quote("{\"uid\": 7, \"ticket\": \""), quote_json,
       quote("\", \"k\": 1}") + "&v=2"},
      {"array in encoded JSON", "http://h/x?data=" + component("{\"ticket\":[\"v1\",\""), component_json,
       component("\"],\"k\":1}") + "&v=2", "%2C%22k%22%3A1%7D&v=2"},
      {"escaped JSON in encoded JSON", "http://h/x?data=" + component("{\"d\":\"{\\\"uid\\\":7,\\\"ticket\\\":\\\""),
       component_json2, component("\\\",\\\"k\\\":1}\",\"k\":1}") + "&v=2"},
      {"JSON escaped twice in encoded JSON",
       "http://h/x?data=" + component(R"({"d":"{\"e\":\"{\\\"ticket\\\":\\\")"), component_json3,
       component(R"(\\\"}\"}"})") + "&v=2"},
      {"HTML-safe JSON in encoded JSON", "http://h/x?data=" + component(R"({"d":"{\u0022ticket\u0022:\u0022)"),
       component_hex_quote, component(R"(\u0022,\u0022k\u0022:1}"})") + "&v=2"},
      {"HTML-safe writer over escaped JSON", R"({"log":"{\\\u0022ticket\\\u0022:\\\u0022)", hex_quote_json2,
       R"(\\\u0022,\\\u0022k\\\u0022:1}","k":1})"},
      {"the same escaped once more", R"({"m":"{\"log\":\"{\\\\\\u0022ticket\\\\\\u0022:\\\\\\u0022)",
       json_hex_quote_json2, R"(\\\\\\u0022,\\\\\\u0022k\\\\\\u0022:1}\",\"k\":1}"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = c.write(ticket);
    const std::string masked = MaskSecrets(c.before + written + c.after);
    const std::string around = c.before + c.after;
    EXPECT_EQ(test_support::SurvivingPiece(masked, ticket, around), "") << masked;
    EXPECT_EQ(test_support::SurvivingPiece(masked, written, around), "") << masked;
    const std::string kept = c.kept ? c.kept : c.after;
    EXPECT_TRUE(masked.size() >= kept.size() && masked.compare(masked.size() - kept.size(), kept.size(), kept) == 0)
        << masked;
  }
}

// Long bracketed values, thousands of brackets deep or wide, with ticket
// members inside, runs of backslashes longer than the masker measures
// directly, and single quotes whose depth in a string is guessed: each is
// masked whole, up to its closing bracket or to the end of its text, and
// what follows stays.
TEST(MaskSecretsLongValues, MasksEachBracketedValueWholeAndKeepsWhatFollows) {
  const std::string run(70, '\\');
  struct Case {
    const char* name;
    std::string head, unit;
    int count;
    std::string tail, expected;
  };
  const Case cases[] = {
      {"brackets that never close", "{ticket:", "[", 200000, "", "{ticket:***"},
      {"closed members inside", "{ticket:[", "{'ticket':[1],'a':[2]},", 5000, "0], kept: yes}",
       "{ticket:***, kept: yes}"},
      {"escaped members and backslash runs in a string", "{\"m\":\"{'ticket':[",
       "{\\\"ticket\\\":[" + run + "]},", 3000, "0]} kept\",\"k\":1}", "{\"m\":\"{'ticket':***} kept\",\"k\":1}"},
      {"escaped members open up to the string's end", "{\"ticket\":[\"", "{\\\"ticket\\\":{", 5000, "\"],\"k\":1}",
       "{\"ticket\":***,\"k\":1}"},
      {"single quotes of guessed depth", "{\"d\":\"{'ticket':[", "['x\\\\' ],", 3000, "0]} kept\"}",
       "{\"d\":\"{'ticket':***} kept\"}"},
      {"members with quotes of guessed depth", "{\"d\":\"{'ticket':[", "{'ticket':['x\\\\' ]," + run + "},", 3000,
       "0]} kept\", \"k\":1}", "{\"d\":\"{'ticket':***\", \"k\":1}"},
      {"free text value with escaped members", "ticket: \"", "{\\\"ticket\\\":{", 5000, "\" x\nnext",
       "ticket: ***\nnext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.head;
    for (int i = 0; i < c.count; ++i) text += c.unit;
    EXPECT_EQ(MaskSecrets(text + c.tail), c.expected);
  }
}

}  // namespace
