// The road of messages through windows that open, close and log in as the
// same or another account, against a service that fails, stalls and
// recovers, played from a seed. Whatever happens, every message reaches the
// service at most once, in its chat's order and under the uin it was taken
// in for, and a message that is missing is counted exactly once by an ERROR
// record of its uin (an hour after its window closed, or when the manager
// goes); each robot answer is typed at most once, into a page of that uin.
//
// ZEL_RANDOM_SEEDS=N runs N seeds (default 200, 60 in sanitizer builds) from
// ZEL_RANDOM_SEED_START (default 1); a failure names its seed and the steps
// that led to it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "held_account_fixture.h"

namespace wechat_window_test {
namespace {

// Seeds of a plain run; the sanitizer builds run several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultSeeds = 60;
#else
constexpr int kDefaultSeeds = 200;
#endif
const char* const kUins[] = {"1", "2"};
const char* const kChats[] = {"ann", "bob", "cyd", "gru"};
constexpr size_t kMaxOpenWindows = 3;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoull(text, nullptr, 10);
}

// A message of a chat, incoming (answered by the robot) or the agent's own:
// a text, or a picture whose address the page downloads; with the chat's
// head image when head is set. A chat named "g..." is a group, where an
// incoming message may mention the agent.
std::string Entry(const std::string& chat, const std::string& msg_id, bool own, bool picture = false,
                  bool head = false, bool mention = false) {
  const bool group = chat[0] == 'g';
  const std::string content = picture ? "https://wx.example/cgi-bin/getmsgimg?MsgID=" + msg_id : "t " + msg_id;
  std::string entry = R"({"MsgId":")" + msg_id + R"(","MsgType":")" + (picture ? "img" : "text") +
                      R"(","MsgContent":")" + content + R"(","WxMsgType":1,"CreateTime":100,"IsSend":)" +
                      (own ? "true" : "false") + R"(,"IsChatRoom":)" + (group ? "true" : "false") +
                      R"(,"Uin":"","ToUserName":")" + (own || group ? "@" + chat : std::string("@own")) +
                      R"(","NickName":")" + chat + R"(","RemarkName":"","HeadImgUrl":")" +
                      (head ? "https://wx.example/head/" + chat : std::string()) + "\"";
  if (group)
    entry += R"(,"GroupNick":"gn","GroupHeadImgUrl":"https://wx.example/gh/)" + msg_id + R"(","OwnNick":"me","isAit":)" +
             (mention ? "true" : "false") + R"(,"exAitMsg":"q")";
  else
    entry += R"(,"FromUserName":")" + (own ? std::string("@own") : "@" + chat) + "\"";
  return entry + "}";
}

// The file upload's address up to its query.
std::string UploadBase() {
  const std::string url = FormatFileUploadUrl(7, 9, L"tk", L"jpg");
  return url.substr(0, url.find('?'));
}

class RandomRoadTest : public HeldAccountTest {
 protected:
  enum class PushMode { kTake, kFail, kStall };

  // What the page reported and for which uin.
  struct Taken {
    std::string uin;
    std::string chat;
    size_t order;  // place in its chat, per uin
    bool own;
    bool picture;  // goes once uploaded, after the texts that came meanwhile
  };

  void TearDown() override {
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");
    HeldAccountTest::TearDown();
  }

  // One seed from a fresh manager to its destruction; false on a failure,
  // which has been reported.
  bool RunSeed(uint64_t seed) {
    rng_.seed(seed);
    trace_.clear();
    failures_.clear();
    intake_.clear();
    chat_counts_.clear();
    service_.clear();
    taken_.clear();
    stalled_.clear();
    windows_.clear();
    next_msg_ = 0;
    mode_ = PushMode::kTake;
    dialogs_fail_ = false;
    dialogs_stall_ = false;
    uploads_fail_ = false;
    shared_.clear();
    logs_.Clear();
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");

    const int steps = 20 + Pick(40);
    for (int step = 0; step < steps && failures_.empty(); ++step) {
      Act();
      CheckTyped();
    }
    // Half the seeds end with everything delivered or released; the others
    // tear the manager down in the middle of it all.
    const bool settle = Chance(50);
    if (settle) Settle();
    if (Chance(50)) Quit();
    CheckTyped();
    CheckService();

    // The manager goes with everything it holds, and what it drops is
    // recorded then.
    EndManager();
    CheckDropped();
    NewManager();

    if (failures_.empty()) return true;
    std::ostringstream report;
    report << "seed " << seed << " (ZEL_RANDOM_SEED_START=" << seed << " ZEL_RANDOM_SEEDS=1):";
    for (const std::string& failure : failures_) report << "\n  " << failure;
    report << "\nsteps:";
    for (const std::string& step : trace_) report << "\n  " << step;
    ADD_FAILURE() << report.str();
    return false;
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Pick(100) < percent; }
  void Fail(const std::string& what) { failures_.push_back(what); }

  std::vector<PageWechat*> OpenWindows() const {
    std::vector<PageWechat*> open;
    for (PageWechat* window : windows_)
      if (IsOpen(window)) open.push_back(window);
    return open;
  }

  // Mostly under the uin's usual nick; another nick leaves an open window of
  // the same uin open, so that two pages show one account.
  void LogIn(PageWechat* window, const std::string& uin) {
    const std::string nick = "n" + uin + (Chance(15) ? "x" : "");
    trace_.push_back("window " + std::to_string(Index(window)) + " logs in as " + uin + " (" + nick + ")");
    Login(window, uin, nick);
    cef::testing::PumpUntilIdle();
    NoteSharedUins();
    if (Chance(80)) NameChannel(uin);
  }
  // Two open pages of one uin take in one account's messages side by side:
  // that uin's chats keep no order between them from then on.
  void NoteSharedUins() {
    std::map<std::string, int> pages;
    for (PageWechat* window : OpenWindows())
      if (!window->GetUin().empty() && ++pages[window->GetUin().ToString()] == 2)
        shared_.insert(window->GetUin().ToString());
  }
  void NameChannel(const std::string& uin) {
    trace_.push_back("the workbench names the channel of " + uin);
    manager_->SetChannelId(uin, 31);
  }
  size_t Index(PageWechat* window) const {
    for (size_t i = 0; i < windows_.size(); ++i)
      if (windows_[i] == window) return i;
    return windows_.size();
  }

  void Act() {
    std::vector<PageWechat*> open = OpenWindows();
    const int what = Pick(125);
    if (what < 10 && open.size() < kMaxOpenWindows) {
      // One render process for the run: windows would pile up one each.
      if (!render_process_) render_process_ = cef::testing::StartRenderProcess(new common::ClientAppRenderer());
      PageWechat* window = Open(Chance(50), render_process_);
      windows_.push_back(window);
      trace_.push_back("window " + std::to_string(Index(window)) + " opens");
      LogIn(window, kUins[Pick(2)]);
    } else if (what < 18 && !open.empty()) {
      PageWechat* window = open[Pick(static_cast<int>(open.size()))];
      const std::string uin = window->GetUin().ToString();
      std::string next = uin;
      if (uin.empty())
        next = kUins[Pick(2)];
      else if (Chance(70))
        next = uin == "1" ? "2" : "1";
      LogIn(window, next);
    } else if (what < 24 && !open.empty()) {
      PageWechat* window = open[Pick(static_cast<int>(open.size()))];
      trace_.push_back("window " + std::to_string(Index(window)) + " closes");
      manager_->CloseWechat(window->GetUin(), window->GetNick());
      cef::testing::PumpUntilIdle();
    } else if (what < 60 && !open.empty()) {
      PageWechat* window = open[Pick(static_cast<int>(open.size()))];
      const std::string uin = window->GetUin().ToString();
      if (uin.empty()) return;
      const std::string chat = kChats[Pick(4)];
      const std::string id = "m" + std::to_string(++next_msg_);
      const bool own = Chance(15);
      const bool picture = Chance(20);
      const bool head = Chance(20);
      const bool mention = !own && Chance(30);
      intake_[id] = Taken{uin, chat, chat_counts_[uin + "/" + chat]++, own, picture};
      trace_.push_back("window " + std::to_string(Index(window)) + " (" + uin + ") gets " + id + " of " + chat +
                       (own ? ", own" : "") + (picture ? ", a picture" : "") + (head ? ", with head image" : "") +
                       (mention && chat[0] == 'g' ? ", a mention" : ""));
      Got(window, Entry(chat, id, own, picture, head, mention));
    } else if (what < 64) {
      NameChannel(kUins[Pick(2)]);
    } else if (what < 72) {
      mode_ = static_cast<PushMode>(Pick(3));
      const char* names[] = {"take", "fail", "stall"};
      trace_.push_back(std::string("pushes ") + names[static_cast<int>(mode_)]);
      if (mode_ != PushMode::kStall) ReleaseStalled();
    } else if (what < 77) {
      dialogs_fail_ = !dialogs_fail_;
      trace_.push_back(dialogs_fail_ ? "dialog ids fail" : "dialog ids come");
    } else if (what < 81) {
      const bool drop = Chance(50);
      trace_.push_back(drop ? "the agent's login drops" : "the agent logs in");
      CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, drop ? L"" : L"tk");
    } else if (what < 84) {
      trace_.push_back("an hour and a minute pass");
      Advance(kClosedAccountDeadlineMs + 60000, 60000);
    } else if (what < 90) {
      const uint64_t ms = 2000u * (1 + Pick(90));
      trace_.push_back(std::to_string(ms / 1000) + " s pass");
      Advance(ms, 2000);
    } else if (what < 100) {
      Serve();
    } else if (what < 104 && !open.empty()) {
      // The page goes back to its login page or reports the logout itself.
      PageWechat* window = open[Pick(static_cast<int>(open.size()))];
      const std::string uin = Chance(50) ? window->GetUin().ToString() : std::string();
      trace_.push_back("window " + std::to_string(Index(window)) + " reports a logout of \"" + uin + "\"");
      Query(window, R"({"type":"WxloginOut","values":{"uin":")" + uin + R"("}})");
      cef::testing::PumpUntilIdle();
    } else if (what < 109 && !open.empty()) {
      PageWechat* window = open[Pick(static_cast<int>(open.size()))];
      const std::string chat = kChats[Pick(4)];
      trace_.push_back("window " + std::to_string(Index(window)) + " opens the chat " + chat);
      Query(window, R"({"type":"WxSwitchContacts","values":{"NickName":")" + chat +
                        R"(","RemarkName":"","UserName":"@)" + chat + R"(","HeadImgUrl":"https://wx.example/head/)" +
                        chat + R"(","Sex":1,"City":"c","Province":"p"}})");
    } else if (what < 116 && !open.empty()) {
      FinishDownload(open[Pick(static_cast<int>(open.size()))]);
    } else if (what < 118 && !open.empty()) {
      const bool passport = Chance(50);
      trace_.push_back(passport ? "the workbench goes to its passport page" : "the workbench logs every page out");
      if (passport)
        manager_->CloseAllWechatWindows();
      else
        manager_->LogoutAllWechats(0);
      cef::testing::PumpUntilIdle();
    } else if (what < 121) {
      dialogs_stall_ = !dialogs_stall_;
      trace_.push_back(dialogs_stall_ ? "dialog ids stall" : "stalled dialog ids come");
      if (!dialogs_stall_) ReleaseStalled();
    } else if (what < 122 && open.size() > 1) {
      ReportTogether(open);
    } else if (what < 123) {
      uploads_fail_ = !uploads_fail_;
      trace_.push_back(uploads_fail_ ? "file uploads fail" : "file uploads work");
    } else {
      // Long enough for mentions to expire and stalled downloads to end.
      trace_.push_back("two minutes pass");
      Advance(MENTION_EXPIRY_MS, 2000);
    }
  }

  // The program quits: the windows close, and the service may answer some of
  // what is under way before the manager goes.
  void Quit() {
    trace_.push_back("the program quits");
    const std::vector<PageWechat*> open = OpenWindows();
    manager_->CloseAll();
    // Pages may report while their windows close.
    if (open.size() > 1 && Chance(30)) ReportTogether(open);
    cef::testing::PumpUntilIdle();
    if (!manager_->GetWechatWindows().empty()) Fail("a WeChat window open after the quit");
    if (Chance(50)) {
      trace_.push_back("the service answers during the quit's wait");
      Serve();
    }
    if (Chance(30)) {
      trace_.push_back("the quit's deadline passes");
      Advance(10 * 1000, 2000);
    }
  }

  // Two or three pages report before the program gets to any of it: logins,
  // messages and logouts queued first and handled in turn, with whatever
  // the first ones post (the close of a window of the same account).
  void ReportTogether(const std::vector<PageWechat*>& open) {
    trace_.push_back("the pages report together:");
    std::set<PageWechat*> relogged;
    const int count = 2 + Pick(2);
    for (int i = 0; i < count; ++i) {
      PageWechat* window = open[Pick(static_cast<int>(open.size()))];
      const std::string uin = window->GetUin().ToString();
      const std::string name = "  window " + std::to_string(Index(window));
      const int kind = Pick(10);
      if (kind < 5 && !uin.empty() && !relogged.count(window)) {
        // Taken in for the uin the window has now: no login of its own is queued before it.
        const std::string chat = kChats[Pick(4)];
        const std::string id = "m" + std::to_string(++next_msg_);
        intake_[id] = Taken{uin, chat, chat_counts_[uin + "/" + chat]++, false, false};
        trace_.push_back(name + " (" + uin + ") gets " + id + " of " + chat);
        cef::testing::QueryFromPage(Id(window), R"({"type":"WxGotMsg","values":[)" + Entry(chat, id, false) + "]}",
                                    true);
      } else if (kind < 9) {
        const std::string next = kUins[Pick(2)];
        const std::string nick = "n" + next + (Chance(15) ? "x" : "");
        relogged.insert(window);
        trace_.push_back(name + " logs in as " + next + " (" + nick + ")");
        cef::testing::QueryFromPage(Id(window), R"({"type":"Wxlogin","values":{"uin":")" + next + R"(","nick":")" +
                                                    nick + R"(","headImg":"/cgi-bin/mmwebwx-bin/webwxgeticon"}})",
                                    true);
      } else {
        relogged.insert(window);
        trace_.push_back(name + " reports a logout");
        cef::testing::QueryFromPage(Id(window), R"({"type":"WxloginOut","values":{"uin":""}})", true);
      }
    }
    cef::testing::PumpUntilIdle();
    NoteSharedUins();
  }

  // The page completes (or breaks off) a download it was asked for, if any.
  void FinishDownload(PageWechat* window) {
    std::vector<std::string> pending;
    for (const auto& task : window->GetDownloader()->GetTasks())
      if (task.pending) pending.push_back(task.address.ToString());
    if (pending.empty() || !window->GetBrowser()) return;
    const std::string address = pending[Pick(static_cast<int>(pending.size()))];
    const bool broken = Chance(20);
    trace_.push_back("window " + std::to_string(Index(window)) + (broken ? " breaks off" : " completes") +
                     " the download of " + address);
    const uint32 id = cef::testing::StartDownload(Id(window), address, "bytes", "a.jpg", broken);
    cef::testing::PumpUntilIdle();
    if (broken) {
      cef::testing::InterruptDownload(id);
      cef::testing::PumpUntilIdle();
    }
    Serve();
  }

  // The clock moves in steps; the service answers after each.
  void Advance(uint64_t ms, uint64_t step) {
    for (uint64_t passed = 0; passed < ms; passed += step) {
      win32::testing::AdvanceTime(std::min(step, ms - passed));
      Serve();
    }
  }

  // Answers every request not stalled, and what the answers send.
  void Serve() {
    for (bool answered = true; answered;) {
      answered = false;
      for (size_t i = 0; i < http_.sent.size(); ++i) {
        const client_test::FakeHttpClient::Sent sent = http_.sent[i];
        if (stalled_.count(sent.id)) continue;
        const bool push = sent.request.url == GetMsgPushUrl();
        if ((push && mode_ == PushMode::kStall) || (dialogs_stall_ && sent.request.url == GetCreateDialogUrl())) {
          stalled_.insert(sent.id);
          continue;
        }
        Answer(sent, push ? (mode_ == PushMode::kTake) : true);
        answered = true;
        break;
      }
    }
  }
  void ReleaseStalled() {
    std::set<int> stalled;
    stalled.swap(stalled_);
    for (const int id : stalled)
      for (const auto& sent : http_.sent)
        if (sent.id == id) {
          Answer(sent, mode_ == PushMode::kTake || Chance(50));
          break;
        }
    Serve();
  }
  // Answers the request and forgets it.
  void Answer(client_test::FakeHttpClient::Sent sent, bool take) {
    stalled_.erase(sent.id);
    if (sent.request.url == GetCreateDialogUrl()) {
      http_.Answer(sent.id, 0, dialogs_fail_ ? R"({"error_code":1})"
                                             : R"({"error_code":0,"dialog_id":58,"user_id":"u58"})");
    } else if (sent.request.type == REQUEST_UPLOAD_FORM) {
      http_.Answer(sent.id, 0, uploads_fail_ ? R"({"code":1})" : R"({"code":0,"data":{"access_url":"https://f.example/a"}})");
    } else if (sent.request.url.rfind(upload_base_, 0) == 0) {
      http_.Answer(sent.id, 0, uploads_fail_ ? R"({"error_code":1})"
                                             : R"({"error_code":0,"sig":"s","url":"https://up.example/u","show_url":"v"})");
    } else if (sent.request.url == GetMsgPushUrl() && !take) {
      http_.Answer(sent.id, 2, "");
    } else if (sent.request.url == GetMsgPushUrl()) {
      // Taken only by an account still there to read the answer.
      if (sent.receiver) TakePush(sent.request.post);
      http_.Answer(sent.id, 0, PushAnswer(sent.request.post));
    } else {
      http_.Answer(sent.id, 0, kOk);
    }
    for (auto it = http_.sent.begin(); it != http_.sent.end(); ++it)
      if (it->id == sent.id) {
        http_.sent.erase(it);
        break;
      }
  }
  void TakePush(const std::string& post) {
    const Json::Value body = client_test::ParseJsonText(post);
    const std::string uin = body["wx_uin"].asString();
    for (const Json::Value& msg : body["msgs"]) {
      const std::string id = msg["client_msg_id"].asString();
      taken_[id].push_back(uin);
      const auto it = intake_.find(id);
      if (it == intake_.end()) {
        Fail(id + ": pushed, never reported by a page");
        continue;
      }
      const Taken& taken = it->second;
      if (uin != taken.uin) Fail(id + " of " + taken.uin + " pushed under wx_uin " + uin);
      if (taken.own && msg["from_user"].asString() != taken.uin)
        Fail(id + ": own message from_user " + msg["from_user"].asString());
      if (!taken.picture) service_[taken.uin + "/" + taken.chat].push_back(taken.order);
    }
  }

  // Everything recovers; long enough for every pause and for the accounts
  // of closed windows to deliver or leave.
  void Settle() {
    trace_.push_back("everything recovers");
    mode_ = PushMode::kTake;
    dialogs_fail_ = false;
    dialogs_stall_ = false;
    CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, L"tk");
    ReleaseStalled();
    for (PageWechat* window : OpenWindows())
      if (!window->GetUin().empty()) manager_->SetChannelId(window->GetUin(), 31);
    Advance(3 * 60 * 1000, 2000);
    // Then the windows close, and the accounts they leave deliver or go.
    manager_->LogoutAllWechats(0);
    cef::testing::PumpUntilIdle();
    Advance(kClosedAccountDeadlineMs + 3 * 60 * 1000, 60000);
  }

  // Each answer typed at most once, into a page of the answered message's uin.
  void CheckTyped() {
    std::map<std::string, int> typed;
    for (PageWechat* window : windows_)
      for (const PageWechat::Typing& typing : window->typings) {
        if (typing.text.rfind("re ", 0) != 0) continue;
        const std::string id = typing.text.substr(3);
        if (++typed[id] == 2) Fail("answer to " + id + " typed twice");
        const auto it = intake_.find(id);
        if (it != intake_.end() && it->second.uin != typing.uin)
          Fail("answer to " + id + " of " + it->second.uin + " typed into a page of " + typing.uin);
      }
  }

  // Each message at most once, in its chat's order.
  void CheckService() {
    for (const auto& [id, taken] : intake_) {
      const auto it = taken_.find(id);
      const size_t times = it == taken_.end() ? 0 : it->second.size();
      if (times > 1) Fail(id + " reached the service " + std::to_string(times) + " times");
    }
    for (const auto& [chat, orders] : service_)
      for (size_t i = 1; i < orders.size() && !shared_.count(chat.substr(0, chat.find('/'))); ++i)
        if (orders[i] <= orders[i - 1]) {
          Fail("chat " + chat + " out of order at the service");
          break;
        }
  }

  // Once the manager is gone, every message missing at the service is
  // counted once by the ERROR records of its uin: a picture whose file never
  // reached the service as a media file, any other as a message.
  void CheckDropped() {
    // Per uin: the messages and the media files the ERROR records count.
    std::map<std::string, std::pair<size_t, size_t>> dropped;
    for (const auto& error : logs_.Find(google::GLOG_ERROR, "wechat account released")) {
      const std::string& text = error.message;
      const size_t colon = text.find(": ");
      const size_t comma = text.find(", ", colon);
      const size_t and_media = text.find(" messages and ", comma);
      if (colon == std::string::npos || comma == std::string::npos || and_media == std::string::npos) continue;
      auto& [messages, media] = dropped[text.substr(colon + 2, comma - colon - 2)];
      messages += std::strtoul(text.c_str() + comma + 2, nullptr, 10);
      media += std::strtoul(text.c_str() + and_media + 14, nullptr, 10);
    }
    // Per uin: the messages missing, and the pictures among them.
    std::map<std::string, std::pair<size_t, size_t>> missing;
    for (const auto& [id, taken] : intake_)
      if (!taken_.count(id)) {
        ++missing[taken.uin].first;
        missing[taken.uin].second += taken.picture;
      }
    for (const auto& [uin, counted] : dropped) missing[uin];
    for (const auto& [uin, lost] : missing) {
      const auto [messages, media] = dropped[uin];
      if (lost.first != messages + media)
        Fail(std::to_string(lost.first) + " messages of " + uin + " never reached the service, " +
             std::to_string(messages) + " messages and " + std::to_string(media) +
             " media files released with the ERROR records");
      if (media > lost.second)
        Fail(std::to_string(media) + " media files of " + uin + " released, " + std::to_string(lost.second) +
             " pictures missing");
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::string> trace_;
  std::vector<std::string> failures_;
  std::vector<PageWechat*> windows_;  // every window of the seed, open or closed
  std::map<std::string, Taken> intake_;
  std::map<std::string, size_t> chat_counts_;
  std::map<std::string, std::vector<size_t>> service_;      // "uin/chat" -> places, in the order taken
  std::map<std::string, std::vector<std::string>> taken_;  // client_msg_id -> wx_uin of each take
  std::set<int> stalled_;
  int next_msg_ = 0;
  PushMode mode_ = PushMode::kTake;
  bool dialogs_fail_ = false;
  bool dialogs_stall_ = false;
  bool uploads_fail_ = false;
  std::set<std::string> shared_;  // uins shown by two open pages at once during the seed
  const std::string upload_base_ = UploadBase();
  int render_process_ = 0;
};

TEST_F(RandomRoadTest, EveryMessageReachesTheServiceOnceInOrderUnderItsOwnUin) {
  const uint64_t first = EnvNumber("ZEL_RANDOM_SEED_START", 1);
  const uint64_t count = EnvNumber("ZEL_RANDOM_SEEDS", kDefaultSeeds);
  const bool verbose = std::getenv("ZEL_RANDOM_SEEDS") != nullptr;
  cef::testing::SetRecording(false);  // the windows' ticks would pile up
  // Only the ERROR records are read; thousands of INFO ones a seed would pile up too.
  const int min_level = FLAGS_minloglevel;
  FLAGS_minloglevel = google::GLOG_WARNING;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    if (verbose) std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
    if (!RunSeed(seed)) break;
  }
  FLAGS_minloglevel = min_level;
}

}  // namespace
}  // namespace wechat_window_test
