// A simulated working day of 8 hours on the manual clock, through the real
// browser manager, WeChat windows and accounts on the CEF stand-in: 5
// accounts, 50,000 incoming texts that the service answers with robot
// answers (typed into the chat and echoed by the page), 3,000 group mentions
// that nobody answers, 50 logout and login cycles and 200 hostile page
// queries of 1 MB. Prints the resident memory after the first hour and after
// the day, and the size of every list that could grow over the day.
#include <glog/logging.h>
#include <json/value.h>
#include <json/writer.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeploymentSettings.h"
#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "browser/BrowserManager.h"
#include "browser/WechatBrowserWindow.h"
#include "cef/testing/cef_driver.h"
#include "renderer/client_app_renderer.h"
#include "services/RequesterBase.h"
#include "services/ServiceUrls.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/message_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

constexpr int kAccounts = 5;
constexpr int kContactsPerAccount = 40;
constexpr int kGroupsPerAccount = 8;
// 8 hours of 2,000 ms steps gives 14,400 steps, and an hour is 1,800 of them.
constexpr uint64_t kDayMs = 8ull * 3600 * 1000;
constexpr uint64_t kStepMs = 2000;
constexpr int kMessages = 50000;
constexpr int kMentions = 3000;
constexpr int kLoginCycles = 50;
constexpr int kHostileQueries = 200;
constexpr size_t kHostileBytes = 1 << 20;

// Empty indentation makes the writer emit one line, for the page queries and for the service's
// answers alike.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// The second field of statm is the resident page count; for example, 25,600 pages of 4,096 bytes
// give 100.0 MB.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The service: answers every request when asked; every pushed incoming text
// gets a robot answer, which the page later echoes as an own message.
class Service : public IAsyncHttpClient {
 public:
  // Only queues the request, and nothing completes until AnswerAll. Ids start at 1 and grow by one
  // per request.
  int Request(const HttpRequest& request, IEventReceiver* receiver) override {
    m_open.push_back({m_next, request, receiver});
    return m_next++;
  }
  // The entry stays queued with a null receiver, and AnswerAll skips it.
  void CancelReceiver(IEventReceiver* receiver) override {
    for (Open& open : m_open)
      if (open.receiver == receiver) open.receiver = nullptr;
  }
  // Answers what is open now; answers may start new requests.
  void AnswerAll() {
    // The queue is swapped out first, so requests started from inside a completion callback wait
    // for the next AnswerAll instead of growing this loop.
    std::vector<Open> now;
    now.swap(m_open);
    for (const Open& open : now) {
      if (!open.receiver) continue;
      HttpResponse response;
      response.code = 0;
      response.elapsedMs = 3;
      response.body = Answer(open.request);
      open.receiver->OnRequestComplete(open.id, &response);
    }
  }
  int64_t pushes = 0;
  int64_t robotAnswers = 0;

 private:
  struct Open {
    int id;
    HttpRequest request;
    IEventReceiver* receiver;
  };

  // Dialog creation gets a fresh dialog id. A push gets one robot answer per pushed message with
  // robot_ans 1 and no group nick. Any other request, or a push whose body does not parse, gets a
  // bare success.
  std::string Answer(const HttpRequest& request) {
    if (request.url == m_dialogUrl) {
      // The counter wraps every 100,000, so ids stay between 1000 and 100999; the third dialog
      // request gets 1002.
      return R"({"error_code":0,"dialog_id":)" + std::to_string(1000 + (m_dialogs++ % 100000)) +
             R"(,"user_id":"svc"})";
    }
    if (request.url != m_pushUrl) return R"({"error_code":0})";
    ++pushes;
    Json::Value body;
    if (!ParseJson(request.post, &body)) return R"({"error_code":0})";
    Json::Value answer(Json::objectValue);
    answer["error_code"] = 0;
    answer["robot_answers"] = Json::Value(Json::arrayValue);
    for (const Json::Value& msg : body["msgs"]) {
      // Group messages carry a group nick and are skipped here, so mentions never get an answer.
      if (msg["robot_ans"].asInt() != 1 || msg["group_nick"].asString() != "") continue;
      Json::Value element(Json::objectValue);
      element["client_msg_id"] = msg["client_msg_id"];
      element["dialog_id"] = msg["dialog_id"];
      // The answer carries its client message id, so every typed answer and its later echo are
      // distinct texts.
      element["ans"] = "自动回复 " + msg["client_msg_id"].asString();
      answer["robot_answers"].append(element);
      ++robotAnswers;
    }
    return Compact(answer);
  }

  const std::string m_pushUrl = GetMsgPushUrl();
  const std::string m_dialogUrl = GetCreateDialogUrl();
  std::vector<Open> m_open;
  int m_next = 1;
  int m_dialogs = 0;
};

// The real window; what it types into the chats is kept for the page's echo.
class SoakWechat : public CWechatBrowserWindow {
 public:
  using CWechatBrowserWindow::CWechatBrowserWindow;
  // Records the user name and text before the real window types them, so TakeEchoes can later hand
  // them back to the page as sent messages.
  void RobotSendMsg(const CefString& user_name, const CefString& text) override {
    typed.push_back({user_name.ToString(), text.ToString()});
    CWechatBrowserWindow::RobotSendMsg(user_name, text);
  }
  std::vector<std::pair<std::string, std::string>> typed;
};

// Every WeChat window the manager creates is a SoakWechat talking to the fake service, which is
// what makes the cast in LogIn hold.
class SoakManager : public CBrowserManager {
 public:
  SoakManager(CMessageDispatcher* dispatcher, IAsyncHttpClient* http) : CBrowserManager(dispatcher), m_http(http) {}

 protected:
  CWechatBrowserWindow* NewWechatWindow() override {
    return new SoakWechat(CMainContext::GetInstance(), this, m_http);
  }

 private:
  IAsyncHttpClient* m_http;
};

// `window` is null from the moment an account logs out until its next login.
struct Account {
  std::string uin;
  std::string nick;
  SoakWechat* window = nullptr;
};

class Day {
 public:
  // The dispatcher and the host window are set up before the manager is built and the workbench
  // created. After that, all five accounts log in, with uins 2233445500 to 2233445504.
  Day() {
    // The stand-in keeps nothing for a test, as under the program.
    cef::testing::SetRecording(false);
    g_hModuleInstance = GetModuleHandleW(nullptr);
    CMainContext* context = CMainContext::GetInstance();
    context->m_pDispatcher = new CMessageDispatcher;
    context->m_pDispatcher->Create();
    context->SetLoginInfo(nullptr, 7, 9, "SoakT1cket");
    g_hHostWindow = MakeHost();
    m_manager = std::make_unique<SoakManager>(context->m_pDispatcher, &m_service);
    context->m_pBrowserManager = m_manager.get();
    m_manager->CreateWorkbench();
    // Lets the workbench's pending work finish before the first account window is added.
    cef::testing::PumpUntilIdle();
    for (int i = 0; i < kAccounts; ++i) {
      m_accounts.push_back({std::to_string(2233445500 + i), "agent" + std::to_string(i), nullptr});
      LogIn(m_accounts.back());
    }
  }
  ~Day() {
    CMainContext::GetInstance()->m_pBrowserManager = nullptr;
    m_manager.reset();
    cef::testing::ResetCef();
    CMainContext::DeleteInstance();
    win32::testing::ResetWindowing();
    g_hHostWindow = nullptr;
  }

  void Run() {
    const uint64_t steps = kDayMs / kStepMs;
    const uint64_t hourSteps = 3600 * 1000 / kStepMs;
    std::printf("at the start:         resident %.1f MB\n", ResidentMb());
    for (uint64_t step = 0; step < steps; ++step) {
      // Spreads each total evenly over the day; see Share.
      const int messages = Share(step, steps, kMessages);
      const int mentions = Share(step, steps, kMentions);
      // Accounts take turns, one per step; step 7 sends to account 2.
      Account& account = m_accounts[step % kAccounts];
      SendMessages(account, messages, mentions);
      // One account logs out and in again all day; the others stay, so that
      // their reply lists fill up.
      if (Share(step, steps, kLoginCycles)) {
        // Only the last account is cycled.
        Cycle(m_accounts.back());
        ++m_cycles;
      }
      // The argument uses m_hostile before its increment, so the queries rotate over the accounts
      // while Hostile already sees the new count.
      if (Share(step, steps, kHostileQueries)) Hostile(m_accounts[m_hostile++ % kAccounts]);
      // Answered after all of the step's queries, so pushes get their robot answers. The answers
      // are typed during the pump, and their echoes go out in that account's next SendMessages.
      m_service.AnswerAll();
      // The clock moves first and the pump runs after it, so timers that fall due within this step
      // fire in it.
      win32::testing::AdvanceTime(kStepMs);
      cef::testing::PumpUntilIdle();
      // True once, at step 1,799, the last step of the first hour.
      if (step + 1 == hourSteps) {
        m_firstHourMb = ResidentMb();
        std::printf("after the first hour: resident %.1f MB\n", m_firstHourMb);
        Lists();
      }
    }
    // Answers requests still open after the final pump, so the last pushes are counted.
    m_service.AnswerAll();
    const double dayMb = ResidentMb();
    std::printf("after the day:        resident %.1f MB (%+.1f MB since the first hour)\n", dayMb,
                dayMb - m_firstHourMb);
    Lists();
    std::printf("sent: %d texts, %d mentions, %d login cycles, %d hostile queries; %lld pushes, %lld robot answers\n",
                m_sentTexts, m_sentMentions, m_cycles, m_hostile, static_cast<long long>(m_service.pushes),
                static_cast<long long>(m_service.robotAnswers));
  }

 private:
  // The items of a total that fall into this step, spread evenly.
  static int Share(uint64_t step, uint64_t steps, int total) {
    // Floor differences telescope, so the shares over all steps add up to exactly `total`. For
    // 50,000 texts over 14,400 steps, steps 0, 1 and 2 get 3, 3 and 4. For 50 login cycles, the
    // first nonzero share is at step 287 (288 × 50 / 14,400 = 1).
    return static_cast<int>((step + 1) * total / steps - step * total / steps);
  }

  // A plain visible 1200 × 700 top-level window with the default procedure, stored as the
  // program's host window.
  static HWND MakeHost() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SoakHost";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"SoakHost", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 700, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }

  static int Id(CBrowserWindow* window) { return window->GetBrowser()->GetIdentifier(); }

  // Does nothing while the account has no window or browser. The pump lets the handlers, and any
  // requests they start, run before the next query.
  void Query(Account& account, const std::string& request) {
    if (!account.window || !account.window->GetBrowser()) return;
    cef::testing::QueryFromPage(Id(account.window), request, true);
    cef::testing::PumpUntilIdle();
  }

  // A new window of the account, logged in, with its channel id.
  void LogIn(Account& account) {
    // Each login starts a render process of its own before the window is added.
    cef::testing::UseRenderProcess(cef::testing::StartRenderProcess(new common::ClientAppRenderer()));
    m_manager->AddWechat();
    // The new window is the active one, and SoakManager only makes SoakWechat windows.
    account.window = static_cast<SoakWechat*>(m_manager->GetActiveWechat());
    cef::testing::PumpUntilIdle();
    // The page context is created only when the window already has a browser.
    if (account.window->GetBrowser()) {
      cef::testing::CreateContext(Id(account.window));
      cef::testing::PumpUntilIdle();
    }
    Query(account, R"({"type":"Wxlogin","values":{"uin":")" + account.uin + R"(","nick":")" + account.nick +
                       R"(","headImg":"/cgi-bin/mmwebwx-bin/webwxgeticon?u=)" + account.uin + R"("}})");
    // Gives the freshly logged-in uin channel id 31.
    m_manager->SetChannelId(account.uin, 31);
  }

  // The page goes back to the login page and the account logs in again in a
  // new window.
  void Cycle(Account& account) {
    Query(account, R"({"type":"WxloginOut","values":{"uin":")" + account.uin + R"("}})");
    cef::testing::PumpUntilIdle();
    // The account forgets the old window, so later queries and echoes go to the window made by the
    // next LogIn.
    account.window = nullptr;
    LogIn(account);
  }

  // A 1 MB query the handlers refuse: no JSON, or the wrong shape.
  void Hostile(Account& account) {
    // When m_hostile is odd, the query is 1 MiB of '{', which is not JSON. When it is even, it is
    // a WxGotMsg whose values are a 1 MiB string instead of a list.
    std::string request;
    if (m_hostile % 2) {
      request.assign(kHostileBytes, '{');
    } else {
      request = R"({"type":"WxGotMsg","values":")" + std::string(kHostileBytes, 'x') + "\"}";
    }
    Query(account, request);
  }

  // An incoming text of the single chat with that nick name.
  Json::Value Entry(const Account& account, const std::string& nick, const std::string& content) {
    Json::Value entry(Json::objectValue);
    entry["MsgType"] = "text";
    entry["MsgContent"] = content;
    entry["IsChatRoom"] = false;
    // One counter for all accounts keeps message ids unique and increasing. CreateTime advances by
    // one every four messages.
    entry["MsgId"] = std::to_string(4839201746352810000LL + ++m_msgId);
    entry["Uin"] = account.uin;
    entry["ToUserName"] = "@own";
    entry["FromUserName"] = "@" + nick;
    entry["WxMsgType"] = 1;
    entry["CreateTime"] = 1767603600 + static_cast<int>(m_msgId / 4);
    entry["IsSend"] = false;
    entry["HeadImgUrl"] = "/cgi-bin/mmwebwx-bin/webwxgeticon?username=@" + nick;
    entry["RemarkName"] = "";
    entry["NickName"] = nick;
    return entry;
  }

  void SendMessages(Account& account, int texts, int mentions) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < texts; ++i) {
      // Taken before Entry increments m_msgId, so consecutive texts cycle through the 40 contacts.
      const int contact = static_cast<int>(m_msgId % kContactsPerAccount);
      list.append(Entry(account, "客户" + std::to_string(contact), "请问订单 " + std::to_string(m_msgId) + " 什么时候发货？"));
      ++m_sentTexts;
    }
    for (int i = 0; i < mentions; ++i) {
      // A mention starts as a single-chat entry from the first contact and is turned into a group
      // entry. Its group is one of 8 and its member one of 17. It has no FromUserName and is
      // flagged as mentioning the own nick.
      Json::Value entry = Entry(account, "客户0", "@" + account.nick + " 在吗 " + std::to_string(m_msgId));
      const std::string group = "群" + std::to_string(m_msgId % kGroupsPerAccount);
      entry["IsChatRoom"] = true;
      entry["NickName"] = group;
      entry["ToUserName"] = "@@" + group;
      entry.removeMember("FromUserName");
      entry["GroupNick"] = "成员" + std::to_string(m_msgId % 17);
      entry["GroupHeadImgUrl"] = "/cgi-bin/mmwebwx-bin/webwxgeticon?member=" + std::to_string(m_msgId % 17);
      entry["OwnNick"] = account.nick;
      entry["isAit"] = true;
      entry["exAitMsg"] = entry["MsgContent"];
      list.append(entry);
      ++m_sentMentions;
    }
    // The robot answers typed into the account's chats come back as own texts.
    for (const Json::Value& pushed : TakeEchoes(account)) list.append(pushed);
    // No query is sent in a step with no texts, no mentions and no echoes.
    if (list.empty()) return;
    Json::Value query(Json::objectValue);
    query["type"] = "WxGotMsg";
    query["values"] = list;
    Query(account, Compact(query));
  }

  // The own texts of the robot answers typed into the account's chats.
  std::vector<Json::Value> TakeEchoes(const Account& account) {
    // An echo is a sent text to the typed user name, whose nick is that name without its first
    // character.
    std::vector<Json::Value> echoes;
    if (!account.window) return echoes;
    for (const auto& [user, text] : account.window->typed) {
      Json::Value echo = Entry(account, user.substr(1), text);
      echo["IsSend"] = true;
      echo["ToUserName"] = user;
      echo["FromUserName"] = "@own";
      echo["HeadImgUrl"] = "";
      echoes.push_back(echo);
    }
    // Cleared, so each typed answer is echoed once.
    account.window->typed.clear();
    return echoes;
  }

  void Lists() {
    for (const Account& account : m_accounts) {
      CWechatAccount* a = account.window ? account.window->GetAccount() : nullptr;
      if (!a) continue;
      std::printf("  account %s: reply list %zu, mentions %zu, contacts %zu, reply tasks %zu, file queue %zu\n",
                  account.uin.c_str(), a->m_replyList.size(), a->m_mentions.size(), a->m_contacts.size(),
                  a->m_replyTasks.size(), a->m_fileQueue.size());
    }
    size_t closedWechats = 0, heldAccounts = 0, heldContacts = 0;
    for (CBrowserWindow* window : m_manager->GetClosedWindows()) {
      auto* wechat = dynamic_cast<CWechatBrowserWindow*>(window);
      if (!wechat) continue;
      ++closedWechats;
      if (CWechatAccount* a = wechat->GetAccount()) {
        ++heldAccounts;
        heldContacts += a->m_contacts.size();
      }
    }
    std::printf("  closed windows %zu (WeChat %zu): accounts still held %zu with %zu contacts\n",
                m_manager->GetClosedWindows().size(), closedWechats, heldAccounts, heldContacts);
    size_t deliveryBytes = 0, receivedBytes = 0;
    const auto deliveries = cef::testing::Deliveries();
    for (const auto& d : deliveries) deliveryBytes += d.arguments_json.size();
    const auto received = cef::testing::ReceivedMessages();
    for (const auto& d : received) receivedBytes += d.arguments_json.size();
    size_t scripts = 0;
    // Only browsers still open are counted.
    for (int id : cef::testing::OpenBrowsers()) scripts += cef::testing::ScriptsRun(id).size();
    std::printf("  stand-in records: %zu process messages sent (%.1f MB of arguments), %zu received (%.1f MB), "
                "%zu scripts run in open browsers\n",
                deliveries.size(), static_cast<double>(deliveryBytes) / (1024.0 * 1024.0), received.size(),
                static_cast<double>(receivedBytes) / (1024.0 * 1024.0), scripts);
  }

  win32::testing::ManualClockScope m_clock;
  win32::testing::TempDir m_dir;
  win32::testing::EnvScope m_dataHome{"XDG_DATA_HOME", m_dir.Path("data").c_str()};
  cef::testing::ScopedCef m_cef;
  Service m_service;
  std::unique_ptr<SoakManager> m_manager;
  std::vector<Account> m_accounts;
  int64_t m_msgId = 0;
  int m_sentTexts = 0;
  int m_sentMentions = 0;
  int m_cycles = 0;
  int m_hostile = 0;
  double m_firstHourMb = 0;
};

}  // namespace

int main() {
  // The records are not what is measured; writing them would take most of the run.
  FLAGS_minloglevel = google::GLOG_ERROR;
  // The constructor has logged all accounts in before Run starts the day.
  Day day;
  day.Run();
  return 0;
}
