// Tickets that hold any character pass every record that carries an address
// or a body (request, response, debug output) without a piece of them showing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "SecretPieces.h"
#include "SecretWatch.h"
#include "base/common/Utf8.h"
#include "browser/value_conversion.h"
#include "services/HttpClient.h"
#include "services/HttpParameters.h"
#include "services/ServiceUrls.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

struct TicketCase {
  const char* label;
  std::string ticket;  // UTF-8
  const char* core;    // a part found nowhere else
};

// Each core is a run of text found nowhere else in the records, so finding it in the output means
// the ticket leaked. The characters around each core exercise quoting, escaping, URL and JSON
// metacharacters, spaces and non-ASCII bytes.
const TicketCase kTickets[] = {
    {"quote_after_ticket_param", "ticket=x\"Qv1Core", "Qv1Core"},
    {"quote_after_account_marker", "ZEL_TICKET_y\" Qv2Core", "Qv2Core"},
    {"backslashes", "a\\\"Qv3Core\\\\", "Qv3Core"},
    {"ampersand_and_equals", "a&b=Qv4Core&c=", "Qv4Core"},
    {"percent", "50%Qv5Core%2", "Qv5Core"},
    {"spaces", " two words Qv6Core ", "Qv6Core"},
    {"non_ascii", "\xe7\xa5\xa8\xe6\x8d\xaeQv7Core\xe2\x9c\x93", "Qv7Core"},
    {"json_member_inside", "\",\"ticket\":\"Qv8Core", "Qv8Core"},
    {"plus_slash_equals", "+/=Qv9Core==", "Qv9Core"},
};

// Debug output goes to stderr, where the secret watch reads it.
const int kDebugOutputOn = ::setenv("ZEL_DEBUG_OUTPUT", "1", 1);
::testing::Environment* const kSecretWatch = ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch(
    {kTickets[0].core, kTickets[1].core, kTickets[2].core, kTickets[3].core, kTickets[4].core, kTickets[5].core,
     kTickets[6].core, kTickets[7].core, kTickets[8].core}));

// The same body is used for the POST and for every answer, so both request and response records
// hold the ticket; the ticket is widened from UTF-8 before it is set.
std::string JsonWithTicket(const std::string& ticket) {
  CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
  body->SetInt("uid", 7);
  body->SetInt("unit_id", 9);
  body->SetString("ticket", Utf8ToWide(ticket));
  body->SetString("wx_uin", "1234");
  return DictionaryToJson(body).ToString();
}

// The ticket as the JSON writer writes it inside a string.
std::string JsonForm(const std::string& ticket) {
  CefRefPtr<CefDictionaryValue> body = CefDictionaryValue::Create();
  body->SetString("t", Utf8ToWide(ticket));
  const std::string text = DictionaryToJson(body).ToString();  // {"t":"..."}
  // Drops the six characters of {"t":" and the two of "}, eight in all. For {"t":"ab"} (size 10),
  // substr(6, 2) gives "ab".
  return text.substr(6, text.size() - 8);
}

class MaskedRecordsTest : public ::testing::Test {
 protected:
  MaskedRecordsTest() {
    test_support::ClearProxyEnvironment();
    const std::string base = m_server.Url("");
    // Aims every service URL template at the loopback server; the Format functions fill the
    // placeholders, so each one carries the ticket.
    m_folder.WriteFile("test.ini", "[url]\n"
                                   "get-dialog=" + base + "/dialog\n"
                                   "set-state=" + base + "/state?uid=%d&unit_id=%d&ticket=%s&wxuin=%s&state=%d\n"
                                   "file-upload=" + base + "/upload?uid=%d&tuid=%d&unit_id=%d&ticket=%s&suffix=%s\n"
                                   "broadcast-upload=" + base + "/bc?unit_id=%d&ticket=%s&uid=%d&uin=%s&send_ts=%d&send_user_num=%d\n"
                                   "text-count=" + base + "/count?unit_id=%d&ticket=%s&uid=%d&text_count=%d\n"
                                   "log-upload=" + base + "/trigger?account=%s\n");
    // The executable-path scope only needs to last while LoadUrlOverrides reads test.ini.
    win32::testing::ExecutablePathScope exe(m_folder.WPath("Client"));
    LoadUrlOverrides();
  }
  ~MaskedRecordsTest() override { LoadUrlOverrides(); }
  void SetUp() override { ASSERT_EQ(m_http->Init(), 1); }
  void TearDown() override {
    m_http.reset();
    win32::testing::ResetWindowing();
  }

  // Every record of one round of requests that carry the ticket, with
  // answers that carry it too.
  std::string RecordsFor(const std::string& ticket) {
    const std::wstring wide = Utf8ToWide(ticket);
    m_server.AnswerWith([ticket](const test_support::RecordedRequest&) {
      test_support::ScriptedReply reply;
      reply.body = JsonWithTicket(ticket);
      return reply;
    });
    // The capture lives only for this call, so the returned text holds this round's records alone.
    test_support::LogCapture log;
    HttpRequest post;
    post.type = REQUEST_JSON_POST;
    post.url = GetCreateDialogUrl();
    post.post = JsonWithTicket(ticket);
    // Five GET URLs, one per Format function, plus the POST above make six requests per round.
    const std::string gets[] = {
        FormatSetStateUrl(7, 9, wide, L"1234", 0),
        FormatFileUploadUrl(7, 9, wide, L"png"),
        FormatBroadcastUrl(9, wide, 7, L"1234", 1542245405, 3),
        FormatTextCountUrl(9, wide, 7, 12),
        FormatLogUploadCheckUrl(L"ZEL_UID_7,ZEL_UNITID_9,ZEL_TICKET_" + wide),
    };
    Run(post);
    for (const auto& url : gets) {
      HttpRequest get;
      get.url = url;
      Run(get);
    }
    return log.AllText();
  }

  // Blocks by pumping messages until the callback fires. This matters because the receiver lives
  // on this stack frame and must not be called after Run returns.
  void Run(const HttpRequest& request) {
    bool done = false;
    struct Receiver : IAsyncHttpClient::IEventReceiver {
      bool* done;
      int code = -1;
      void OnRequestComplete(int, const HttpResponse* response) override {
        // A code of -1 stays if the callback never sets it, so the check below also catches a
        // missing call.
        code = response->code;
        *done = true;
      }
    } receiver;
    receiver.done = &done;
    ASSERT_NE(m_http->Request(request, &receiver), 0);
    ASSERT_TRUE(win32::testing::PumpUntil([&] { return done; }, 30000));
    EXPECT_EQ(receiver.code, 0);
  }

  test_support::LoopbackHttpServer m_server;
  win32::testing::TempDir m_folder;
  std::unique_ptr<CHttpClient> m_http = std::make_unique<CHttpClient>();
};

TEST_F(MaskedRecordsTest, NoPieceOfAnyTicketShows) {
  // A round with a plain ticket gives the record text that SurvivingPiece receives as its third
  // argument, alongside each ticket's round.
  const std::string around = RecordsFor("Bn0");
  for (const auto& c : kTickets) {
    SCOPED_TRACE(c.label);
    const std::string text = RecordsFor(c.ticket);
    // Makes sure records were captured at all, so an empty capture cannot pass the checks below.
    ASSERT_NE(text.find("Request:"), std::string::npos);
    EXPECT_EQ(text.find(c.core), std::string::npos) << text;
    // Looks for the ticket raw, URL-encoded and as the JSON writer escapes it.
    for (const std::string& form : {c.ticket, UrlEncode(c.ticket), JsonForm(c.ticket)})
      EXPECT_EQ(test_support::SurvivingPiece(text, form, around), "") << text;
  }
  // Six requests for the baseline round plus six per ticket: 6 × 10 = 60.
  EXPECT_EQ(m_server.Requests().size(), 6u * (std::size(kTickets) + 1));
}

}  // namespace
