// Accounts of closed WeChat windows on a manager whose service is played on
// the fake HTTP client, under the manual clock.
#pragma once

#include <json/writer.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/ServiceUrls.h"
#include "support/json_text.h"
#include "wechat_browser_window_fixture.h"

namespace wechat_window_test {

constexpr char kOk[] = R"({"error_code":0})";

// Work of an account that makes a request.
struct Work {
  const char* name;
  std::function<void(PageWechat*)> start;
};

class AccountReleaseTest : public WechatWindowTest {
 protected:
  void SetUp() override {
    WechatWindowTest::SetUp();
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");
  }
  // A logged-in window whose account has a chat with dialog id 57.
  PageWechat* OpenAccount(const std::string& uin) {
    PageWechat* window = Open(true);
    Login(window, uin, "n" + uin);
    window->AddContact("mona", "", 57);
    window->GetAccount()->m_channelId = 31;
    return window;
  }
  void CloseWindow(PageWechat* window) {
    manager_->CloseWechat(window->GetUin(), window->GetNick());
    cef::testing::PumpUntilIdle();
    EXPECT_FALSE(IsOpen(window));
  }
  bool IsOnClosedList(CBrowserWindow* window) const {
    const auto closed = manager_->GetClosedWindows();
    return std::find(closed.begin(), closed.end(), window) != closed.end();
  }
  // A logged-in window that starts the work, which makes a request, and
  // closes.
  PageWechat* StartAndClose(const Work& work) {
    PageWechat* window = OpenAccount("1");
    const size_t before = http_.sent.size();
    work.start(window);
    EXPECT_GT(http_.sent.size(), before) << "no request";
    EXPECT_TRUE(window->IsAccountBusy());
    CloseWindow(window);
    return window;
  }
};

// The page's incoming text of a chat.
inline std::string Incoming(const std::string& nick, const std::string& msg_id) {
  return R"({"MsgId":")" + msg_id + R"(","MsgType":"text","MsgContent":"q )" + msg_id +
         R"(","WxMsgType":1,"CreateTime":100,"IsSend":false,"IsChatRoom":false,"Uin":"1","ToUserName":"@own",)"
         R"("FromUserName":"@)" + nick + R"(","NickName":")" + nick + R"(","RemarkName":"","HeadImgUrl":""})";
}

// An incoming picture of the chat.
inline std::string Picture(const std::string& msg_id, const std::string& nick = "mona") {
  return R"({"MsgId":")" + msg_id + R"(","MsgType":"img","MsgContent":"https://wx.example.test/img/)" + msg_id +
         R"(","WxMsgType":3,"CreateTime":100,"IsSend":false,"IsChatRoom":false,"Uin":"1","ToUserName":"@own",)"
         R"("FromUserName":"@)" + nick + R"(","NickName":")" + nick + R"(","RemarkName":"","HeadImgUrl":""})";
}

// The service, played on the fake HTTP client: dialog ids of zed fail while
// `zed_fails`, every other is 58; pushes fail as transfers while
// `unreachable`, otherwise they give a robot answer to each incoming message;
// anything else is answered {"error_code":0}.
class HeldAccountTest : public AccountReleaseTest {
 protected:
  static constexpr int kZedDialog = 58;

  void SetUp() override {
    AccountReleaseTest::SetUp();
    CMainContext::GetInstance()->SetReplyMode(0);  // robot answers are typed
  }

  void Got(PageWechat* window, const std::string& entry) {
    Query(window, R"({"type":"WxGotMsg","values":[)" + entry + "]}");
  }
  // Answers what was sent and not answered yet (what that sends too), unless
  // it is in `hold`.
  void Serve() {
    for (size_t i = 0; i < http_.sent.size(); ++i) {
      const client_test::FakeHttpClient::Sent sent = http_.sent[i];
      if (hold_.count(sent.id) || !answered_.insert(sent.id).second) continue;
      if (sent.request.url == GetCreateDialogUrl()) {
        http_.Answer(sent.id, 0, zed_fails ? R"({"error_code":1})"
                                           : R"({"error_code":0,"dialog_id":58,"user_id":"u58"})");
      } else if (sent.request.url == GetMsgPushUrl() && unreachable) {
        http_.Answer(sent.id, 2, "");
      } else if (sent.request.url == GetMsgPushUrl()) {
        const Json::Value body = client_test::ParseJsonText(sent.request.post);
        for (const Json::Value& msg : body["msgs"]) {
          received_.push_back(msg["client_msg_id"].asString());
          taken_under_[msg["client_msg_id"].asString()].push_back(body["wx_uin"].asString());
        }
        http_.Answer(sent.id, 0, PushAnswer(sent.request.post));
      } else {
        http_.Answer(sent.id, 0, kOk);
      }
    }
  }
  // Moves the clock in sweeps, serving after each.
  void ServeFor(uint64_t ms) {
    for (uint64_t passed = 0; passed < ms; passed += 2000) {
      win32::testing::AdvanceTime(2000);
      Serve();
    }
  }
  static std::string PushAnswer(const std::string& post) {
    const Json::Value body = client_test::ParseJsonText(post);
    Json::Value answer;
    answer["error_code"] = 0;
    for (const Json::Value& msg : body["msgs"]) {
      if (msg["robot_ans"] != 1) continue;
      Json::Value element;
      element["client_msg_id"] = msg["client_msg_id"];
      element["dialog_id"] = msg["dialog_id"];
      element["ans"] = R"({"error_code":0,"data":{"state":1,"confident":true,"answers":["re )" +
                       msg["client_msg_id"].asString() + R"("]}})";
      answer["robot_answers"].append(element);
    }
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Json::writeString(compact, answer);
  }
  // client_msg_id -> the dialog ids it was pushed with, one per push.
  std::map<std::string, std::vector<int>> Pushed() const {
    std::map<std::string, std::vector<int>> pushed;
    for (const auto& sent : http_.sent) {
      if (sent.request.url != GetMsgPushUrl()) continue;
      const Json::Value body = client_test::ParseJsonText(sent.request.post);
      for (const Json::Value& msg : body["msgs"])
        pushed[msg["client_msg_id"].asString()].push_back(msg["dialog_id"].asInt());
    }
    return pushed;
  }
  // The robot answers typed into the window's page since the mark.
  Log Typed(PageWechat* window) const {
    Log typed;
    for (const std::string& event : Events(Id(window)))
      if (event.rfind("WxRobotSendMsg ", 0) == 0) typed.push_back(event);
    return typed;
  }
  // The messages of the last push.
  Json::Value LastPush() const {
    for (auto it = http_.sent.rbegin(); it != http_.sent.rend(); ++it)
      if (it->request.url == GetMsgPushUrl()) return client_test::ParseJsonText(it->request.post)["msgs"];
    return Json::Value();
  }
  size_t DialogRequests() const {
    size_t n = 0;
    for (const auto& sent : http_.sent) n += sent.request.url == GetCreateDialogUrl();
    return n;
  }
  // A logged-in window whose chat with zed holds one message parked after a
  // failed dialog-id answer.
  PageWechat* ParkAfterAFailedAnswer() {
    PageWechat* window = OpenAccount("1");
    zed_fails = true;
    Got(window, Incoming("zed", "z1"));
    win32::testing::AdvanceTime(2000);  // the tick asks for zed's dialog id
    EXPECT_EQ(DialogRequests(), 1u);
    Serve();
    EXPECT_EQ(window->GetAccount()->FindOrAddContact("zed", "").parkedMsgs.size(), 1u);
    EXPECT_TRUE(window->IsAccountBusy());
    return window;
  }

  // The manager goes with everything it holds, as at the program's end;
  // nothing answers later. The host windows it leaves (as the program does
  // once its loop has ended) go after it, with their timers.
  void EndManager() {
    const HWND carrier = manager_->GetWechatCarrier();
    const HWND workbench = manager_->GetWorkbenchWindow() ? manager_->GetWorkbenchWindow()->GetHostWindow() : nullptr;
    CMainContext::GetInstance()->m_pBrowserManager = nullptr;
    manager_.reset();
    http_.sent.clear();
    for (const HWND host : {carrier, workbench})
      if (host && IsWindow(host)) DestroyWindow(host);
  }
  // A new manager with its workbench, after EndManager.
  void NewManager() {
    CMainContext* context = CMainContext::GetInstance();
    manager_ = std::make_unique<WindowManager>(context->m_pDispatcher, &log_, &http_);
    context->m_pBrowserManager = manager_.get();
    StartWorkbench();
  }

  // The page's "client:on:" events to the workbench since the mark.
  Log WorkbenchEvents() const {
    Log events;
    const auto deliveries = cef::testing::Deliveries();
    const int workbench = Id(manager_->GetWorkbenchWindow());
    for (size_t i = events_mark_; i < deliveries.size(); ++i)
      if (deliveries[i].browser_id == workbench && deliveries[i].name.rfind("client:on:", 0) == 0)
        events.push_back(deliveries[i].name);
    return events;
  }

  bool zed_fails = false;
  bool unreachable = false;
  std::set<int> answered_;
  std::set<int> hold_;
  // client_msg_id of every message the service took, in the order taken.
  std::vector<std::string> received_;
  // client_msg_id -> the wx_uin of each push that the service took it in.
  std::map<std::string, std::vector<std::string>> taken_under_;
};

}  // namespace wechat_window_test
