// A WeChat account between recording fakes: its window, the application
// delegate, the requesters' fake HTTP client and a downloader on a stand-in
// browser; plus "WxGotMsg" entries from the page script's contract fixtures
// and by hand.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DeploymentSettings.h"
#include "app/MainContext.h"
#include "browser/BrowserFileDownloader.h"
#include "browser/value_conversion.h"
#include "cef/testing/cef_driver.h"
#include "include/cef_parser.h"
#include "services/ServiceUrls.h"
#include "support/contract_texts.h"
#include "support/fake_http_client.h"
#include "support/json_text.h"
#include "support/null_application.h"
#include "wechat/WechatAccount.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"

namespace account_test {

constexpr char kTicket[] = "Acc0untT1cket";
constexpr char kUin[] = "2233445566";
constexpr char kNick[] = "小王";
constexpr char kOwnHead[] = "https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgeticon?username=@own";

// The window's side: what the account types into the chat.
class RecordingWindow : public IWechatHandlerOperationInterface {
 public:
  void InsertText(int, const CefString&) override {}
  void Download(const CefString&) override {}
  void RobotSendMsg(const CefString& user_name, const CefString& text) override {
    sent.push_back(user_name.ToString() + "|" + text.ToString());
  }
  void ClickItemByName(const CefString&, const CefString&) override {}
  void ClickItemByUserName(const CefString&) override {}
  void SendReply(int, const CefString&, bool) override {}
  void JumpChatPosition(const CefString&, const CefString&, const CefString&, const CefString&) override {}
  void TickTock() override {}

  std::vector<std::string> sent;
};

// The application's side: the calls the account makes, one line each.
class RecordingApplication : public client_test::NullApplication {
 public:
  void OnChangeDialog(int dialogId) override { calls.push_back("changeDialog " + std::to_string(dialogId)); }
  void OnWechatLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) override {
    calls.push_back("logined " + uin.ToString() + "|" + nick.ToString() + "|" + faceUrl.ToString());
  }
  void OnRobotReply(int dialogId, const CefString& reply) override {
    calls.push_back("robotReply " + std::to_string(dialogId) + " " + reply.ToString());
  }
  void OnUpdateReplyList(const CefString& json) override { calls.push_back("replyList " + json.ToString()); }
  void RequestBaseInfo() override { calls.push_back("baseInfo"); }
  void ShowNotification(const CefString& title, const CefString& content, const CefString& avatar,
                        CefRefPtr<CefValue> data) override {
    std::string click = "none";
    if (data && data->GetType() == VTYPE_DICTIONARY) click = DictionaryToJson(data->GetDictionary()).ToString();
    calls.push_back("notify " + title.ToString() + "|" + content.ToString() + "|" + avatar.ToString() + "|" + click);
  }

  // The calls that start with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
      if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
  }

  std::vector<std::string> CallsBut(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
      if (call.compare(0, prefix.size(), prefix) != 0) found.push_back(call);
    return found;
  }

  std::vector<std::string> calls;
};

// A hand-made "WxGotMsg" entry: an incoming text of a single chat.
inline Json::Value Entry(const std::string& nick, const std::string& content, const std::string& msgId) {
  Json::Value entry(Json::objectValue);
  entry["MsgType"] = "text";
  entry["MsgContent"] = content;
  entry["IsChatRoom"] = false;
  entry["MsgId"] = msgId;
  entry["Uin"] = kUin;
  entry["ToUserName"] = "@own";
  entry["FromUserName"] = "@" + nick;
  entry["WxMsgType"] = 1;
  entry["CreateTime"] = 1714960700;
  entry["IsSend"] = false;
  entry["HeadImgUrl"] = "https://wx.example.test/cgi-bin/mmwebwx-bin/webwxgeticon?username=@" + nick;
  entry["RemarkName"] = "";
  entry["NickName"] = nick;
  return entry;
}

// The own text the page reports after the account typed it into a chat.
inline Json::Value Echo(const std::string& nick, const std::string& content, const std::string& msgId,
                        const std::string& toUserName) {
  Json::Value entry = Entry(nick, content, msgId);
  entry["IsSend"] = true;
  entry["ToUserName"] = toUserName;
  entry["FromUserName"] = "@own";
  return entry;
}

inline std::string List(const std::vector<Json::Value>& entries) {
  Json::Value list(Json::arrayValue);
  for (const Json::Value& entry : entries) list.append(entry);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, list);
}

// The "values" list of a page-script fixture, as the window hands it on.
inline std::string FixtureList(const std::string& name) {
  const std::string query = client_test::ContractTexts("page_queries.json")[name];
  CefRefPtr<CefValue> root = CefParseJSON(query, JSON_PARSER_RFC);
  CefRefPtr<CefDictionaryValue> dict = root ? root->GetDictionary() : nullptr;
  EXPECT_TRUE(dict && dict->GetType("values") == VTYPE_LIST) << name;
  if (!dict || dict->GetType("values") != VTYPE_LIST) return "[]";
  return ListToJson(dict->GetList("values")).ToString();
}

// The first entry of a fixture list, for hand-made changes.
inline Json::Value FixtureEntry(const std::string& name) {
  return client_test::ParseJsonText(FixtureList(name))[0];
}

// The same, moved to the single chat of that nick name.
inline Json::Value FixtureEntryIn(const std::string& name, const std::string& nick) {
  Json::Value entry = FixtureEntry(name);
  entry["NickName"] = nick;
  entry["RemarkName"] = "";
  return entry;
}

class WechatAccountTest : public ::testing::Test {
 protected:
  WechatAccountTest() {
    m_browserId = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr),
                                              std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
    m_downloader.SetBrowser(cef::testing::BrowserSide(m_browserId));
    m_account = std::make_unique<CWechatAccount>(&m_downloader, &m_window, &m_app, &m_client);
  }
  ~WechatAccountTest() override {
    m_account.reset();
    m_downloader.Clear();
    cef::testing::DestroyBrowser(m_browserId);
    cef::testing::PumpUntilIdle();
    CMainContext::DeleteInstance();
    win32::testing::ResetWindowing();
  }

  static void LogIn() { CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, kTicket); }
  static void LogOut() { CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L""); }

  // Logged in, announced with a face address, channel set.
  void Ready() {
    LogIn();
    m_account->SetAccount(kUin, kNick, kOwnHead);
    m_account->OnFileProcessed(m_account->m_headDownloadId, true, "https://files.example/own.png", "/img/own.png");
    m_account->m_channelId = 31;
    m_app.calls.clear();
  }

  // A contact with its dialog id and user id.
  WechatContact& Known(const std::string& nick, int dialogId, const std::string& remark = "") {
    WechatContact& contact = m_account->FindOrAddContact(nick, remark);
    contact.dialogId = dialogId;
    contact.userId = "user-" + std::to_string(dialogId);
    contact.HeadImgUrl = "https://wx.example.test/head/" + nick;
    return contact;
  }

  // The download the page was asked for, of the address; 0 for none.
  int DownloadOf(const std::string& address) const {
    int id = 0;
    for (const auto& task : m_downloader.GetTasks())
      if (task.address == address) id = task.id;
    return id;
  }
  // Downloads asked for, but the own head image's.
  size_t Downloads() const {
    size_t n = 0;
    for (const auto& task : m_downloader.GetTasks()) n += task.address != kOwnHead;
    return n;
  }

  // The requests sent to the address, in order.
  std::vector<const client_test::FakeHttpClient::Sent*> SentTo(const std::string& url) const {
    std::vector<const client_test::FakeHttpClient::Sent*> found;
    for (const auto& sent : m_client.sent)
      if (sent.request.url == url) found.push_back(&sent);
    return found;
  }
  std::vector<const client_test::FakeHttpClient::Sent*> DialogRequests() const {
    return SentTo(GetCreateDialogUrl());
  }
  std::vector<const client_test::FakeHttpClient::Sent*> Pushes() const { return SentTo(GetMsgPushUrl()); }

  void AnswerDialog(int requestId, int dialogId, const std::string& userId) {
    m_client.Answer(requestId, 0,
                    R"({"error_code":0,"dialog_id":)" + std::to_string(dialogId) + R"(,"user_id":")" + userId + "\"}");
  }
  // Answers every push still open, so that the next one can start.
  void AnswerPushes() {
    for (size_t i = 0; i < m_client.sent.size(); ++i) {
      const int id = m_client.sent[i].id;
      if (m_client.sent[i].request.url != GetMsgPushUrl() || !m_pushesAnswered.insert(id).second) continue;
      m_client.Answer(id, 0, R"({"error_code":0})");
    }
  }

  // The messages of every push body, in order.
  std::vector<Json::Value> PushedMsgs() const {
    std::vector<Json::Value> msgs;
    for (const auto* push : Pushes()) {
      const Json::Value body = client_test::ParseJsonText(push->request.post);
      for (const Json::Value& msg : body["msgs"]) msgs.push_back(msg);
    }
    return msgs;
  }
  std::vector<int> PushedIndexes() const {
    std::vector<int> indexes;
    for (const Json::Value& msg : PushedMsgs()) indexes.push_back(msg["local_index"].asInt());
    return indexes;
  }

  win32::testing::ManualClockScope m_clock;
  cef::testing::ScopedCef m_cef;
  int m_browserId = 0;
  client_test::FakeHttpClient m_client;
  CBrowserFileDownloader m_downloader;
  RecordingWindow m_window;
  RecordingApplication m_app;
  std::unique_ptr<CWechatAccount> m_account;
  std::set<int> m_pushesAnswered;
};

}  // namespace account_test
