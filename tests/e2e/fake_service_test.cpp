// The fake service of the end-to-end road: its answers per endpoint, the
// refused pushes, and the records it keeps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FakeService.h"
#include "TempDir.h"

namespace e2e {
namespace {

// Builds a request as the loopback server would hand it to Answer, with HTTP/1.1 and one
// Content-Type header. The type defaults to JSON, so only the multipart test passes its own.
test_support::RecordedRequest Request(const std::string& method, const std::string& target, const std::string& body,
                                      const std::string& type = "application/json") {
  test_support::RecordedRequest request;
  request.method = method;
  request.target = target;
  request.version = "HTTP/1.1";
  request.headers = {{"Content-Type", type}};
  request.body = body;
  return request;
}

// Answers are compared as parsed JSON values rather than as text, so member order and spacing in
// the fake's replies do not matter. A parse failure is a non-fatal expectation that shows the
// text, and the value is still returned.
Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::Value value;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text;
  return value;
}

TEST(FakeServiceTest, EachEndpointGetsItsAnswer) {
  FakeService service;
  struct Case {
    const char* method;
    std::string target;
    std::string answer;
  };
  // The upload answer's url is built from service.Url, so it points at this service's own /store
  // endpoint, which the multipart test below drives.
  const Case cases[] = {
      {"GET", "/v1/store/upload_file?uid=7&tuid=7&unit_id=3&ticket=t&suffix=png&bucket=zel&dir=img",
       R"({"error_code":0,"show_url":"x","sig":"s+1/=","url":")" + service.Url("/store") + "\"}"},
      {"POST", "/v1/api/wx_create_dialog", R"({"dialog_id":57,"error_code":0,"user_id":"u1"})"},
      {"GET", "/v1/unit/set_wp_online_state?uid=7&unit_id=3&ticket=t&wxuin=1&state=0", R"({"error_code":0})"},
      {"GET", "/v1/bi/work_record_write?unit_id=3&ticket=t&uid=7&text_count=2", R"({"error_code":0})"},
      {"GET", "/v1/bi/record_broadcast_msg?unit_id=3&ticket=t&uid=7&uin=1&send_ts=1&send_user_num=2",
       R"({"error_code":0})"},
  };
  // All cases share one pair of expectations, so the trace names the target of any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const test_support::ScriptedReply reply = service.Answer(Request(c.method, c.target, "{}"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Parse(reply.body), Parse(c.answer));
  }
}

// Dialog-id requests of the failing contact fail, recorded as failed;
// others, and all once the failure is lifted, get the dialog id.
TEST(FakeServiceTest, DialogIdsOfTheFailingContactFail) {
  FakeService service;
  const std::string zed = R"({"from_user":{"nick":"Zed"},"wx_uin":"1"})";
  const std::string alice = R"({"from_user":{"nick":"Alice"},"wx_uin":"1"})";
  const Json::Value ok = Parse(R"({"dialog_id":57,"error_code":0,"user_id":"u1"})");
  service.SetFailingDialogs("Zed");
  // With "Zed" failing, only Zed's request gets error_code 1. Alice's request gets the dialog id,
  // and so does a body that is not JSON at all.
  EXPECT_EQ(Parse(service.Answer(Request("POST", "/v1/api/wx_create_dialog", zed)).body), Parse(R"({"error_code":1})"));
  EXPECT_EQ(Parse(service.Answer(Request("POST", "/v1/api/wx_create_dialog", alice)).body), ok);
  EXPECT_EQ(Parse(service.Answer(Request("POST", "/v1/api/wx_create_dialog", "not json")).body), ok);
  // An empty name lifts the failure, and Zed's next request gets the dialog id.
  service.SetFailingDialogs("");
  EXPECT_EQ(Parse(service.Answer(Request("POST", "/v1/api/wx_create_dialog", zed)).body), ok);
  // The four flags line up with the four requests above in order, and only the first is marked
  // failed.
  std::vector<bool> failed;
  for (const Json::Value& record : service.Records()) failed.push_back(record["failed"].asBool());
  EXPECT_EQ(failed, (std::vector<bool>{true, false, false, false}));
}

TEST(FakeServiceTest, EachMultipartUploadGetsAnAddressOfItsOwn) {
  FakeService service;
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"h.png\"\r\n\r\n\x89PNG\r\n--b--\r\n";
  // Two identical uploads must get /f/1, then /f/2, so each address comes from a counter and not
  // from the content.
  for (const std::string& expected : {service.Url("/f/1"), service.Url("/f/2")}) {
    const auto reply = service.Answer(Request("POST", "/store", body, "multipart/form-data; boundary=b"));
    EXPECT_EQ(Parse(reply.body), Parse(R"({"code":0,"data":{"access_url":")" + expected + "\"}}"));
  }
  // A multipart record keeps no raw body. It keeps one entry per form part, with the content
  // compared through Base64 and the headers as text, so the PNG bytes can stand in JSON.
  const Json::Value record = service.Records().back();
  EXPECT_FALSE(record.isMember("body"));
  ASSERT_EQ(record["parts"].size(), 1u);
  EXPECT_EQ(record["parts"][0]["content"], Base64("\x89PNG"));
  EXPECT_NE(record["parts"][0]["headers"].asString().find("filename=\"h.png\""), std::string::npos);
}

TEST(FakeServiceTest, PushesAreRefusedTwiceWithAPageThenIncomingMessagesGetTheRobotsAnswer) {
  FakeService service;
  // m2 comes from the account's own uin "100" with robot_ans 0, so only m1 and m3 should get robot
  // answers, each with its own dialog id.
  const std::string push =
      R"({"uid":7,"unit_id":3,"ticket":"t","wx_uin":"100","msgs":[)"
      R"({"dialog_id":57,"local_index":1,"from_user":"u1","client_msg_id":"m1","robot_ans":1,"mark":0},)"
      R"({"dialog_id":57,"local_index":2,"from_user":"100","client_msg_id":"m2","robot_ans":0,"mark":1},)"
      R"({"dialog_id":58,"local_index":3,"from_user":"u2","client_msg_id":"m3","robot_ans":1,"mark":0}]})";
  for (int i = 0; i < kRefusedPushes; ++i) {
    const auto reply = service.Answer(Request("POST", "/v1/api/wx_msg_push", push));
    EXPECT_EQ(reply.status, 503);
    // rfind from position 0 can match only at the start, so this checks that the refused body
    // begins with "<html>".
    EXPECT_EQ(reply.body.rfind("<html>", 0), 0u);
  }
  const Json::Value answer = Parse(service.Answer(Request("POST", "/v1/api/wx_msg_push", push)).body);
  EXPECT_EQ(answer["error_code"], 0);
  ASSERT_EQ(answer["robot_answers"].size(), 2u);
  EXPECT_EQ(answer["robot_answers"][0]["client_msg_id"], "m1");
  EXPECT_EQ(answer["robot_answers"][0]["dialog_id"], 57);
  EXPECT_EQ(answer["robot_answers"][1]["client_msg_id"], "m3");
  EXPECT_EQ(answer["robot_answers"][1]["dialog_id"], 58);
  // Each robot answer carries its own JSON as a string in "ans", so that string is parsed a second
  // time.
  const Json::Value ans = Parse(answer["robot_answers"][0]["ans"].asString());
  EXPECT_EQ(ans["error_code"], 0);
  EXPECT_EQ(ans["data"]["state"], 1);
  EXPECT_EQ(ans["data"]["answers"], Parse(R"(["您好"])"));

  // A push holding only the account's own message gets a bare error_code 0 and no robot_answers
  // member.
  const std::string own = R"({"wx_uin":"100","msgs":[{"dialog_id":57,"from_user":"100","client_msg_id":"m4"}]})";
  EXPECT_EQ(Parse(service.Answer(Request("POST", "/v1/api/wx_msg_push", own)).body), Parse(R"({"error_code":0})"));
}

// A request over the loopback server, as the program sends it.
std::string Exchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // If connect fails or the write is short, the answer stays empty and the find below fails,
  // printing that empty text. Otherwise the loop reads until read returns 0 or an error, so it
  // depends on the server closing the connection, which the request asks for with Connection:
  // close.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

TEST(FakeServiceTest, TheTestIniRoutesEveryEndpointKeyToTheLoopbackServerWhichRecordsEachRequest) {
  test_support::TempDir dir;
  FakeService service(dir.File("records.jsonl"));
  const std::string ini = service.TestIni();
  // Each key must start a line as key=base URL, so every endpoint of the test ini reaches this
  // fake.
  for (const char* key : {"zel", "zel-base", "get-dialog", "file-upload", "push-msg", "upgrade", "set-state",
                          "broadcast-upload", "text-count", "log-upload"}) {
    EXPECT_NE(ini.find(std::string("\n") + key + "=" + service.Url("/")), std::string::npos) << key;
  }
  const std::string port = service.Url("").substr(service.Url("").rfind(':') + 1);
  const std::string answer = Exchange(std::stoi(port),
                                      "POST /v1/api/wx_create_dialog HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_NE(answer.find("\"dialog_id\":57"), std::string::npos) << answer;
  ASSERT_EQ(service.Records().size(), 1u);
  const Json::Value record = service.Records()[0];
  EXPECT_EQ(record["method"], "POST");
  EXPECT_EQ(record["target"], "/v1/api/wx_create_dialog");
  EXPECT_EQ(record["body"], "{}");
  // A service built with a file also writes its records there as JSON lines. After one request the
  // file holds a single line, so parsing the whole file must equal that record.
  EXPECT_EQ(Parse(test_support::ReadFileBytes(dir.File("records.jsonl"))), record);
}

}  // namespace
}  // namespace e2e
