// The road of a WeChat message through the real Client, hop by hop: plays
// the workbench and web-WeChat pages over the CEF stand-in's driver channel
// against the fake service. Each hop gives its line's detail or throws
// Missing; each wait has a deadline. Used by the road driver and the relay
// benchmark.
#pragma once

#include <json/json.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ClientRun.h"
#include "DeploymentSettings.h"
#include "FakeService.h"
#include "JsonText.h"
#include "base/LogMask.h"

namespace e2e {

// Real-time limit of every wait (sanitizer builds run slowly).
constexpr int kWaitMs = 60000;
constexpr char kSecret[] = "secret";
constexpr char kTicket[] = "tk-secret-0042";
constexpr int kChannelId = 5;

struct Missing {
  std::string what;
};

inline bool Is(const Json::Value& message, const char* kind, int browser) {
  return message["kind"].asString() == kind && message["browser"].isInt() && message["browser"].asInt() == browser;
}

class Road {
 public:
  Road(FakeService& service, ClientRun& run, Json::Value fixtures)
      : m_service(service), m_run(run), m_fixtures(std::move(fixtures)) {}

  // The hops in order: name and body (gives the line's detail or throws Missing).
  std::vector<std::pair<std::string, std::function<std::string()>>> Hops() {
    return {
        {"Client started", [this] { return Started(); }},
        {"workbench created", [this] { return WorkbenchCreated(); }},
        {"workbench page", [this] { return WorkbenchPage(); }},
        {"baseInfo", [this] { return Query(m_workbench, BaseInfoRequest(), "baseInfo success."); }},
        {"client:on:baseInfo", [this] { return PageCall(m_workbench, "baseInfo"); }},
        {"changePattern",
         [this] { return Query(m_workbench, R"({"type":"changePattern","values":{"online_state":3}})",
                               "changePattern success."); }},
        {"addWechat", [this] { return Query(m_workbench, R"({"type":"addWechat"})", "addWechat success."); }},
        {"WeChat window created", [this] { return WechatCreated(); }},
        {"injection", [this] { return Injection(); }},
        {"Wxlogin", [this] { return Wxlogin(); }},
        {"KSdownload head image", [this] { return PageDownload(m_headImage, "head.png"); }},
        {"head image upload", [this] { return Upload(); }},
        {"client:on:logined", [this] { return PageCall(m_workbench, "logined"); }},
        {"getChannelId", [this] { return Query(m_workbench, ChannelRequest(), "getChannelId success."); }},
        {"refused query", [this] { return Refused(); }},
        {"WxGotMsg", [this] { return GotMessage(); }},
        {"KSdownload contact head image", [this] { return PageDownload(m_contactHead, "contact.png"); }},
        {"contact head image upload", [this] { return Upload(); }},
        {"wx_create_dialog", [this] { return CreateDialog(); }},
        {"wx_msg_push", [this] { return Push(); }},
        {"WxRobotSendMsg", [this] { return RobotSend(); }},
        {"echo", [this] { return Echo(); }},
        {"work_record_write", [this] { return TextCount(); }},
    };
  }

  // The quit hops; then the ERROR record of what the quit dropped, when
  // messages were left waiting, or none.
  std::vector<std::pair<std::string, std::function<std::string()>>> QuitHops() {
    return {
        {"set_wp_online_state", [this] { return Offline(); }},
        {"exit", [this] { return Exit(); }},
        {"no secret", [this] { return NoSecret(); }},
        {"dropped at exit", [this] { return DroppedAtExit(); }},
    };
  }

  // After the road: pushes are refused while five messages of the road's
  // contact arrive, and the dialog ids of Zed fail while one of his does;
  // all six still wait when the program quits.
  std::vector<std::pair<std::string, std::function<std::string()>>> QuitDropHops() {
    return {{"six messages wait at the quit", [this] { return WaitingAtQuit(); }}};
  }

  // The relay under load, after the road: `queued` messages, one "WxGotMsg"
  // each, while the service is out, then `burst` entries in one "WxGotMsg";
  // each gets a robot answer of about 220 bytes. Every message must reach the
  // service once, in pushes of at most 50, and its answer be typed back.
  std::vector<std::pair<std::string, std::function<std::string()>>> RelayHops(int queued, int burst) {
    return {
        {"outage queue", [this, queued] { return OutageQueue(queued); }},
        {"WxGotMsg burst", [this, queued, burst] { return Burst(queued, burst); }},
        {"every message pushed once", [this] { return PushedOnce(); }},
        {"every answer typed", [this] { return AnswersTyped(); }},
    };
  }

  // After the road: the dialog-id requests of a new contact fail while its
  // messages arrive; the same account logs in again in a new window (the
  // agent scanned the code again), which closes the first; then the service
  // answers, and one more message of the contact arrives in the new window.
  // Every local_index reaches the service in exactly one answered push, and
  // the contact's robot answers are typed into the new window.
  std::vector<std::pair<std::string, std::function<std::string()>>> ReloginHops() {
    std::vector<std::pair<std::string, std::function<std::string()>>> hops = {
        {"dialog ids of Zed fail", [this] { return ZedFails(); }},
    };
    AddLoginHops(hops, "second", "again");
    hops.insert(hops.end(), {
        {"Zed in the new window", [this] { return ZedAgain(); }},
        {"every local_index pushed once", [this] { return EveryIndexOnce(); }},
        {"Zed's answers typed in the new window", [this] { return ZedTyped(); }},
        // Then pushes are refused while messages of two chats arrive, while
        // the account logs in a third time and while more arrive in the
        // newest window; once the service takes pushes again, every
        // local_index reaches it in exactly one answered push and each
        // chat's messages in the order the page reported them.
        {"pushes refused, two chats wait", [this] { return RefusedBeforeRelogin(); }},
    });
    AddLoginHops(hops, "third", "a third time");
    hops.insert(hops.end(), {
        {"pushes refused in the newest window", [this] { return RefusedAfterRelogin(); }},
        {"each chat in the page's order", [this] { return InPageOrder(); }},
        // Then a message of a new contact waits for its dialog id when the
        // newest window's page logs in as another account: it reaches the
        // service once, under the first account's uin.
        {"dialog ids of Yan fail", [this] { return YanFails(); }},
        {"Wxlogin of another account", [this] { return WxloginOfAnother(); }},
        {"Yan's message under the first account", [this] { return YanUnderTheFirst(); }},
    });
    return hops;
  }

  // The hops of one more login of the road's account, in its `nth` window
  // ("second"); the names of the login's steps end in `again`.
  void AddLoginHops(std::vector<std::pair<std::string, std::function<std::string()>>>& hops, const std::string& nth,
                    const std::string& again) {
    hops.insert(hops.end(), {
        {"addWechat " + again,
         [this] { return Query(m_workbench, R"({"type":"addWechat"})", "addWechat success."); }},
        {nth + " WeChat window created", [this] { return WechatCreated(); }},
        {nth + " injection", [this] { return Injection(); }},
        {"Wxlogin " + again, [this] { return Wxlogin(); }},
        {"KSdownload head image " + again, [this] { return PageDownload(m_headImage, "head.png"); }},
        {"head image upload " + again, [this] { return Upload(); }},
        {"client:on:logined " + again, [this] { return PageCall(m_workbench, "logined"); }},
        {"getChannelId " + again, [this] { return Query(m_workbench, ChannelRequest(), "getChannelId success."); }},
    });
  }

  // `count` more messages of the road's contact in "WxGotMsg" queries of
  // `perQuery` entries, sent one after the other without waiting, as the page
  // does; returns once every query is answered.
  void SendMessages(int count, int perQuery) {
    const int first = m_queryId + 1;
    for (int sent = 0; sent < count;) {
      Json::Value request;
      request["type"] = "WxGotMsg";
      for (int i = 0; i < perQuery && sent < count; ++i, ++sent) request["values"].append(RelayEntry());
      Json::Value query = Message("query", m_wechat);
      query["id"] = ++m_queryId;
      query["request"] = Compact(request);
      Send(query);
    }
    for (int id = first; id <= m_queryId; ++id) {
      const std::optional<Json::Value> done = m_run.WaitFor([&](const Json::Value& m) {
        return Is(m, "query_done", m_wechat) && m["id"].isInt() && m["id"].asInt() == id;
      }, kWaitMs);
      if (!done || !(*done)["ok"].asBool() || (*done)["text"] != "WxGotMsg success.")
        throw Missing{"\"WxGotMsg success.\" for relay query " + std::to_string(id) +
                      (done ? " (got " + Compact(*done) + ")" : "")};
      // What the program sent meanwhile is counted now, so that the
      // channel's backlog stays short.
      TakeTyped(0);
      TakePushes();
    }
  }

  // Waits until the service has taken every message sent by SendMessages
  // (pushes answered with JSON); throws Missing with `what` when the time
  // runs out or a message arrived twice. Reads the channel meanwhile.
  void WaitPushed(const std::string& what, int timeout_ms) {
    WaitRelay(what, timeout_ms, [this] { return m_delivered.size() == m_relayIds.size(); });
    if (!m_pushProblem.empty()) throw Missing{m_pushProblem};
  }

  // Waits until the robot answer of every message sent by SendMessages was
  // typed into the chat.
  void WaitTyped(const std::string& what, int timeout_ms) {
    WaitRelay(what, timeout_ms, [this] { return m_typed.size() == m_relayIds.size(); });
    if (!m_typedProblem.empty()) throw Missing{m_typedProblem};
  }

  size_t RelayMessages() const { return m_relayIds.size(); }
  size_t RelayPushes() const { return m_relayPushes; }
  pid_t ClientPid() const { return m_run.pid(); }

 private:
  Json::Value RelayEntry() {
    Json::Value entry = m_incoming;
    const int n = static_cast<int>(m_relayIds.size());
    entry["MsgId"] = "relay-" + std::to_string(n);
    entry["MsgContent"] = "relay message " + std::to_string(n);
    entry["CreateTime"] = m_incoming["CreateTime"].asInt() + 1 + n;
    m_relayIds.insert(entry["MsgId"].asString());
    return entry;
  }

  void WaitRelay(const std::string& what, int timeout_ms, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // The program must never block on a full channel: read it all along.
      TakeTyped(20);
      TakePushes();
      if (done()) return;
      if (std::chrono::steady_clock::now() >= deadline)
        throw Missing{what + " (" + std::to_string(m_delivered.size()) + " delivered, " +
                      std::to_string(m_typed.size()) + " typed of " + std::to_string(m_relayIds.size()) + ")"};
    }
  }

  // Takes the robot answers typed so far, waiting up to `ms` for the first.
  void TakeTyped(int ms) {
    const std::string expectedTo = m_incoming["FromUserName"].asString();
    const std::string lead = "Answer to message ";
    while (const std::optional<Json::Value> call = m_run.WaitFor([&](const Json::Value& m) {
             return Is(m, "page_call", m_wechat) && m["name"] == "WxRobotSendMsg";
           }, ms)) {
      ms = 0;
      const std::optional<Json::Value> sent = Parse((*call)["args"][0].asString());
      const std::string text = sent ? (*sent)["text"].asString() : "";
      const std::string id = text.rfind(lead, 0) == 0 ? text.substr(lead.size(), text.find(':') - lead.size()) : "";
      if (!m_relayIds.count(id)) continue;
      if (text != FakeService::LongAnswer(id) || (*sent)["ToUserName"] != expectedTo)
        m_typedProblem = "the robot answer of " + id + " to " + expectedTo + " (got " + text + ")";
      if (!m_typed.insert(id).second) m_typedProblem = "the robot answer of " + id + " typed once";
    }
  }

  // Counts the relay messages of the service records not counted yet.
  void TakePushes() {
    for (const Json::Value& record : m_service.RecordsFrom(m_relayRecord)) {
      TakePush(record);
      ++m_relayRecord;
    }
  }

  // Counts the relay messages of one service record.
  void TakePush(const Json::Value& record) {
    if (record["path"] != kMessagePushPath) return;
    const std::optional<Json::Value> body = Parse(record["body"].asString());
    if (!body) return;
    const Json::Value& msgs = (*body)["msgs"];
    if (msgs.size() > 50) m_pushProblem = "a push of " + std::to_string(msgs.size()) + " messages (at most 50)";
    bool relay = false;
    for (const Json::Value& msg : msgs) {
      const std::string id = msg["client_msg_id"].asString();
      if (!m_relayIds.count(id)) continue;
      relay = true;
      if (record["refused"].asBool()) {
        m_refusedRelay = true;
        continue;
      }
      const int index = msg["local_index"].asInt();
      if (!m_localIndexes.insert(index).second || !m_delivered.insert(id).second)
        m_pushProblem = "message " + id + " (local index " + std::to_string(index) + ") delivered twice";
    }
    m_relayPushes += relay;
  }

  std::string OutageQueue(int queued) {
    m_service.SetRobotAnswers(RobotAnswers::kLong);
    m_service.SetOutage(true);
    SendMessages(queued, 1);
    // The queue was built while the pushes failed.
    while (!m_refusedRelay) {
      const int index = m_service.WaitFor([](const Json::Value&) { return true; }, m_relayRecord, kWaitMs);
      if (index < 0) throw Missing{"a refused push of the queued messages"};
      TakePushes();
    }
    return std::to_string(queued) + " messages queued while pushes are refused";
  }

  // An incoming text with that id and content, of the road's contact or of
  // Zed, a contact without head image.
  Json::Value Text(const std::string& msgId, const std::string& content, bool zed) const {
    Json::Value entry = m_incoming;
    entry["MsgId"] = msgId;
    entry["MsgContent"] = content;
    if (zed) {
      entry["NickName"] = "Zed";
      entry["RemarkName"] = "";
      entry["FromUserName"] = "@zed";
      entry["HeadImgUrl"] = "";
    }
    return entry;
  }

  // One "WxGotMsg" of `count` texts of Zed.
  void SendZed(int count) {
    Json::Value request;
    request["type"] = "WxGotMsg";
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(m_zedIds.size());
      m_zedIds.push_back("zed-" + n);
      request["values"].append(Text(m_zedIds.back(), "zed message " + n, true));
    }
    Query(m_wechat, Compact(request), "WxGotMsg success.");
  }

  // One "WxGotMsg" with one text of each of two chats, the road's contact
  // ("a") and Zed ("z"), each numbered in its chat.
  void SendBothChats() {
    Json::Value request;
    request["type"] = "WxGotMsg";
    for (const char chat : {'a', 'z'}) {
      std::vector<std::string>& ids = m_chatIds[chat];
      ids.push_back(std::string(1, chat) + "-" + std::to_string(ids.size()));
      request["values"].append(Text(ids.back(), "in order " + ids.back(), chat == 'z'));
    }
    Query(m_wechat, Compact(request), "WxGotMsg success.");
  }

  // Waits for `count` refused pushes from record `from` on; the index after the last.
  size_t WaitRefused(size_t from, int count, const std::string& what) {
    for (int i = 0; i < count; ++i) {
      const int index = m_service.WaitFor([](const Json::Value& r) {
        return r["path"] == e2e::kMessagePushPath && r["refused"].asBool();
      }, from, kWaitMs);
      if (index < 0) throw Missing{what};
      from = static_cast<size_t>(index) + 1;
    }
    return from;
  }

  std::string RefusedBeforeRelogin() {
    m_service.SetOutage(true);
    const size_t from = m_service.Records().size();
    SendBothChats();  // pushed at once, refused
    SendBothChats();  // queued behind
    // Refused three times: the batch now waits for its longest pause yet.
    m_refusedMark = WaitRefused(from, 3, "three refused pushes of the first messages");
    return "4 messages of two chats wait while pushes are refused";
  }

  std::string RefusedAfterRelogin() {
    SendBothChats();
    WaitRefused(m_refusedMark, 1, "a refused push after the third login");
    return "2 more messages in the newest window; pushes still refused";
  }

  std::string InPageOrder() {
    m_service.SetOutage(false);
    size_t expected = 0;
    for (const auto& [chat, ids] : m_chatIds) expected += ids.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * kWaitMs);
    for (;;) {
      const size_t seen = m_service.Records().size();
      CountAnswered();  // no local_index twice
      std::map<char, std::vector<std::string>> taken;
      size_t count = 0;
      for (const Json::Value& r : m_service.Records()) {
        if (r["path"] != e2e::kMessagePushPath || r["refused"].asBool()) continue;
        const std::optional<Json::Value> body = Parse(r["body"].asString());
        for (const Json::Value& m : body ? (*body)["msgs"] : Json::Value()) {
          const std::string id = m["client_msg_id"].asString();
          for (const auto& [chat, ids] : m_chatIds) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
            taken[chat].push_back(id);
            ++count;
          }
        }
      }
      if (count == expected) {
        for (const auto& [chat, ids] : m_chatIds)
          if (taken[chat] != ids) {
            std::string got;
            for (const std::string& id : taken[chat]) got += " " + id;
            throw Missing{"the messages of chat " + std::string(1, chat) + " in the page's order (got" + got + ")"};
          }
        return std::to_string(expected) + " messages of two chats each in one answered push, in the page's order";
      }
      if (std::chrono::steady_clock::now() >= deadline)
        throw Missing{"an answered push of every message of the two chats (" + std::to_string(count) + " of " +
                      std::to_string(expected) + ")"};
      m_service.WaitFor([](const Json::Value& r) { return r["path"] == e2e::kMessagePushPath; }, seen, 1000);
    }
  }

  std::string ZedFails() {
    m_service.SetFailingDialogs("Zed");
    SendZed(3);
    const int failed = m_service.WaitFor([](const Json::Value& r) {
      return r["path"] == e2e::kCreateDialogPath && r["failed"].asBool();
    }, m_nextRecord, kWaitMs);
    if (failed < 0) throw Missing{"a failed wx_create_dialog of Zed"};
    return "3 messages of Zed parked after a failed wx_create_dialog";
  }

  std::string WaitingAtQuit() {
    m_service.SetOutage(true);
    m_service.SetFailingDialogs("Zed");
    const size_t from = m_service.Records().size();
    Json::Value request;
    request["type"] = "WxGotMsg";
    for (int i = 0; i < 5; ++i)
      request["values"].append(Text("wait-" + std::to_string(i), "waiting " + std::to_string(i), false));
    Query(m_wechat, Compact(request), "WxGotMsg success.");
    SendZed(1);
    WaitRefused(from, 1, "a refused push of the five messages");
    const int failed = m_service.WaitFor([](const Json::Value& r) {
      return r["path"] == e2e::kCreateDialogPath && r["failed"].asBool();
    }, from, kWaitMs);
    if (failed < 0) throw Missing{"a failed wx_create_dialog of Zed"};
    m_droppedAtExit = m_uin + ", 6 messages and 0 media files dropped";
    return "5 messages refused and 1 of Zed without its dialog id";
  }

  std::string YanFails() {
    m_service.SetFailingDialogs("Yan");
    Json::Value entry = Text("yan-0", "yan message 0", true);
    entry["NickName"] = "Yan";
    entry["FromUserName"] = "@yan";
    Json::Value request;
    request["type"] = "WxGotMsg";
    request["values"].append(entry);
    Query(m_wechat, Compact(request), "WxGotMsg success.");
    const int failed = m_service.WaitFor([](const Json::Value& r) {
      return r["path"] == e2e::kCreateDialogPath && r["failed"].asBool() &&
             r["body"].asString().find("Yan") != std::string::npos;
    }, m_nextRecord, kWaitMs);
    if (failed < 0) throw Missing{"a failed wx_create_dialog of Yan"};
    return "1 message of Yan parked after a failed wx_create_dialog";
  }

  // The page logs in as another uin; dialog ids of Yan come again.
  std::string WxloginOfAnother() {
    std::optional<Json::Value> login = Parse(Fixture("Wxlogin"));
    if (!login) throw Missing{"fixture Wxlogin as JSON"};
    m_firstUin = m_uin;
    m_uin = "9" + m_uin;
    (*login)["values"]["uin"] = m_uin;
    (*login)["values"]["nick"] = (*login)["values"]["nick"].asString() + " 2";
    const std::string line = Query(m_wechat, Compact(*login), "Wxlogin success.");
    m_service.SetFailingDialogs("");
    return line;
  }

  std::string YanUnderTheFirst() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * kWaitMs);
    for (;;) {
      const size_t seen = m_service.Records().size();
      int answered = 0;
      for (const Json::Value& r : m_service.Records()) {
        if (r["path"] != e2e::kMessagePushPath) continue;
        const std::optional<Json::Value> body = Parse(r["body"].asString());
        for (const Json::Value& m : body ? (*body)["msgs"] : Json::Value()) {
          if (m["client_msg_id"] != "yan-0") continue;
          if ((*body)["wx_uin"] != m_firstUin)
            throw Missing{"yan-0 pushed under " + m_firstUin + " only (got " + (*body)["wx_uin"].asString() + ")"};
          answered += !r["refused"].asBool();
        }
      }
      if (answered > 1) throw Missing{"yan-0 in one answered push only"};
      if (answered == 1) return "yan-0 in one answered push under wx_uin " + m_firstUin;
      if (std::chrono::steady_clock::now() >= deadline) throw Missing{"an answered push of yan-0"};
      m_service.WaitFor([](const Json::Value& r) { return r["path"] == e2e::kMessagePushPath; }, seen, 1000);
    }
  }

  std::string ZedAgain() {
    m_service.SetFailingDialogs("");
    SendZed(1);
    return "1 more message of Zed; wx_create_dialog answers again";
  }

  // The answered pushes: times each local_index and each Zed message went
  // out; throws Missing when one went out twice or Zed's without dialog 57.
  std::pair<size_t, size_t> CountAnswered() {
    std::map<int, int> indexes;
    std::map<std::string, int> zed;
    for (const Json::Value& r : m_service.Records()) {
      if (r["path"] != e2e::kMessagePushPath || r["refused"].asBool()) continue;
      const std::optional<Json::Value> body = Parse(r["body"].asString());
      for (const Json::Value& m : body ? (*body)["msgs"] : Json::Value()) {
        if (++indexes[m["local_index"].asInt()] > 1)
          throw Missing{"local_index " + std::to_string(m["local_index"].asInt()) + " in one answered push only"};
        const std::string id = m["client_msg_id"].asString();
        if (std::find(m_zedIds.begin(), m_zedIds.end(), id) == m_zedIds.end()) continue;
        ++zed[id];
        if (m["dialog_id"] != e2e::kDialogId) throw Missing{id + " pushed with dialog 57"};
      }
    }
    return {indexes.size(), zed.size()};
  }

  std::string EveryIndexOnce() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * kWaitMs);
    for (;;) {
      const size_t seen = m_service.Records().size();
      const auto [indexes, zed] = CountAnswered();
      if (zed == m_zedIds.size())
        return std::to_string(indexes) + " local indexes each in one answered push, the " + std::to_string(zed) +
               " of Zed with dialog 57";
      if (std::chrono::steady_clock::now() >= deadline)
        throw Missing{"an answered push of every message of Zed (" + std::to_string(zed) + " of " +
                      std::to_string(m_zedIds.size()) + ")"};
      m_service.WaitFor([](const Json::Value& r) { return r["path"] == e2e::kMessagePushPath; }, seen, 1000);
    }
  }

  std::string ZedTyped() {
    size_t typed = 0;
    while (typed < m_zedIds.size()) {
      const std::optional<Json::Value> call = m_run.WaitFor([&](const Json::Value& m) {
        if (!Is(m, "page_call", m_wechat) || m["name"] != "WxRobotSendMsg") return false;
        const std::optional<Json::Value> sent = Parse(m["args"][0].asString());
        return sent && (*sent)["ToUserName"] == "@zed";
      }, kWaitMs);
      if (!call) throw Missing{"WxRobotSendMsg to @zed in the new window (" + std::to_string(typed) + " of " +
                               std::to_string(m_zedIds.size()) + ")"};
      ++typed;
    }
    // Nothing went out twice meanwhile.
    CountAnswered();
    return std::to_string(m_zedIds.size()) + " robot answers to @zed typed into browser " + std::to_string(m_wechat);
  }

  std::string Burst(int queued, int burst) {
    m_service.SetOutage(false);
    SendMessages(burst, burst);
    return "1 WxGotMsg of " + std::to_string(burst) + " entries after " + std::to_string(queued) + " queued";
  }

  std::string PushedOnce() {
    WaitPushed("every message in an answered push", 8 * kWaitMs);
    return std::to_string(m_delivered.size()) + " messages each once, in " + std::to_string(m_relayPushes) +
           " pushes of at most 50";
  }

  std::string AnswersTyped() {
    WaitTyped("WxRobotSendMsg of every robot answer", 8 * kWaitMs);
    return std::to_string(m_typed.size()) + " answers of about 220 bytes typed";
  }

  Json::Value Wait(const std::string& what, const std::function<bool(const Json::Value&)>& match) {
    std::optional<Json::Value> found = m_run.WaitFor(match, kWaitMs);
    if (!found) throw Missing{what};
    return *found;
  }

  // The next record after the last one taken that matches; `anywhere` looks
  // from the first (for requests whose order against others is not fixed).
  Json::Value WaitRecord(const std::string& what, const std::function<bool(const Json::Value&)>& match,
                         bool anywhere = false) {
    const int index = m_service.WaitFor(match, anywhere ? 0 : m_nextRecord, kWaitMs);
    if (index < 0) throw Missing{what};
    if (!anywhere) m_nextRecord = static_cast<size_t>(index) + 1;
    return m_service.Records()[index];
  }

  void Send(Json::Value message) {
    if (!m_run.Send(message)) throw Missing{"the driver channel (closed)"};
  }

  std::string Fixture(const char* name) {
    if (!m_fixtures[name].isString()) throw Missing{std::string("fixture ") + name};
    return m_fixtures[name].asString();
  }

  std::string Started() {
    std::string error;
    if (!m_run.Start(error)) throw Missing{error};
    if (!m_run.Connect(kWaitMs)) throw Missing{"the driver channel of the program"};
    return "pid " + std::to_string(m_run.pid());
  }

  std::string WorkbenchCreated() {
    const std::string prefix = m_service.Url("/passport/");
    Json::Value created = Wait("browser_created for " + prefix, [&](const Json::Value& m) {
      return m["kind"] == "browser_created" && m["url"].asString().rfind(prefix, 0) == 0;
    });
    m_workbench = created["browser"].asInt();
    m_workbenchUrl = created["url"].asString();
    return "browser " + std::to_string(m_workbench) + " " + m_workbenchUrl;
  }

  Json::Value Message(const char* kind, int browser) {
    Json::Value message;
    message["kind"] = kind;
    message["browser"] = browser;
    return message;
  }
  void SendFrameEvent(const char* kind, int browser, const std::string& url) {
    Json::Value message = Message(kind, browser);
    message["url"] = url;
    Send(message);
  }
  void Register(int browser, const std::vector<const char*>& functions) {
    for (const char* name : functions) {
      Json::Value registration = Message("register", browser);
      registration["name"] = name;
      Send(registration);
    }
  }

  // Registers the page's functions in a new context, then its load ends.
  void PlayPage(int browser, const std::string& url, const std::vector<const char*>& functions) {
    SendFrameEvent("context_created", browser, url);
    Register(browser, functions);
    SendFrameEvent("load_end", browser, url);
  }

  std::string WorkbenchPage() {
    PlayPage(m_workbench, m_workbenchUrl,
             {"baseInfo", "logined", "changeDialog", "getRobotReply", "loginOut", "updateWechats", "updateReplyList",
              "setMute", "clickBalloonTip", "clickIncomingCallTip", "switchToServer"});
    return "context, 11 functions registered, load end";
  }

  std::string BaseInfoRequest() {
    Json::Value request;
    request["type"] = "baseInfo";
    request["values"]["ticket"] = kTicket;
    request["values"]["unit_id"] = 3;
    request["values"]["uid"] = 7;
    return Compact(request);
  }

  std::string ChannelRequest() {
    Json::Value request;
    request["type"] = "getChannelId";
    request["values"]["uin"] = m_uin;
    request["values"]["channelId"] = kChannelId;
    return Compact(request);
  }

  Json::Value SendQuery(int browser, const std::string& request) {
    Json::Value query = Message("query", browser);
    query["id"] = ++m_queryId;
    query["request"] = request;
    Send(query);
    const int id = m_queryId;
    std::optional<Json::Value> done = m_run.WaitFor([&](const Json::Value& m) {
      return Is(m, "query_done", browser) && m["id"].asInt() == id;
    }, kWaitMs);
    // Masked only when it is shown: the relay's queries are long.
    if (!done) throw Missing{"query_done of " + MaskSecrets(request)};
    return *done;
  }

  std::string Query(int browser, const std::string& request, const std::string& answer) {
    Json::Value done = SendQuery(browser, request);
    if (!done["ok"].asBool() || done["text"].asString() != answer)
      throw Missing{"\"" + answer + "\" for " + MaskSecrets(request) + " (got " + Compact(done) + ")"};
    return MaskSecrets(request) + " -> " + answer;
  }

  std::string PageCall(int browser, const std::string& name) {
    Json::Value call = Wait("page_call " + name, [&](const Json::Value& m) {
      return Is(m, "page_call", browser) && m["name"].asString() == name;
    });
    return "client:on:" + name + " " + Compact(call["args"]);
  }

  std::string WechatCreated() {
    const std::string origin = WECHAT_ORIGIN_1;
    Json::Value created = Wait("browser_created for " + origin, [&](const Json::Value& m) {
      return m["kind"] == "browser_created" && m["url"].asString().rfind(origin, 0) == 0;
    });
    m_wechat = created["browser"].asInt();
    m_wechatUrl = created["url"].asString();
    return "browser " + std::to_string(m_wechat) + " " + m_wechatUrl;
  }

  std::string Injection() {
    SendFrameEvent("load_end", m_wechat, m_wechatUrl);
    SendFrameEvent("context_created", m_wechat, m_wechatUrl);
    Json::Value injected = Wait("injected", [&](const Json::Value& m) { return Is(m, "injected", m_wechat); });
    if (!injected["bom"].asBool()) throw Missing{"injected script with its byte-order mark"};
    return "UTF-16 script of " + std::to_string(injected["length"].asInt()) + " units with its mark";
  }

  std::string Wxlogin() {
    Register(m_wechat, {"WxinsertText", "KSdownload", "WxClickSendMsg", "WxItemClick", "WxRobotSendMsg",
                        "WxJumpChatPosition", "massOrderList", "cefMassSend"});
    const std::string request = Fixture("Wxlogin");
    const std::optional<Json::Value> login = Parse(request);
    if (!login) throw Missing{"fixture Wxlogin as JSON"};
    m_uin = (*login)["values"]["uin"].asString();
    m_headImage = (*login)["values"]["headImg"].asString();
    std::string line = Query(m_wechat, request, "Wxlogin success.");
    int injections = 0;
    for (const Json::Value& m : m_run.Received()) injections += Is(m, "injected", m_wechat);
    if (injections != 1) throw Missing{"exactly one injection (got " + std::to_string(injections) + ")"};
    m_loggedIn = true;
    return line;
  }

  // The page is asked for the address and downloads it.
  std::string PageDownload(const std::string& url, const char* name) {
    Wait("KSdownload of " + url, [&](const Json::Value& m) {
      return Is(m, "page_call", m_wechat) && m["name"] == "KSdownload" && m["args"][0].asString() == url;
    });
    Json::Value download = Message("download", m_wechat);
    download["url"] = url;
    download["name"] = name;
    download["data"] = e2e::Base64(std::string("\x89PNG\r\n\x1a\n", 8) + name);
    Send(download);
    return "KSdownload " + url + " -> " + name;
  }

  std::string Upload() {
    const Json::Value get = WaitRecord("upload_file GET", [](const Json::Value& r) {
      return r["method"] == "GET" && r["path"] == e2e::kFileUploadPath;
    });
    const Json::Value post = WaitRecord("multipart upload to the store", [](const Json::Value& r) {
      return r["method"] == "POST" && r["path"] == e2e::kStorePath && r["parts"].isArray();
    });
    m_lastUpload = m_service.Url("/f/" + std::to_string(++m_uploads));
    return MaskSecrets(get["target"].asString()) + ", multipart of " + std::to_string(post["parts"].size()) +
           " parts -> " + m_lastUpload;
  }

  std::string Refused() {
    Json::Value done = SendQuery(m_wechat, "not json");
    if (done["ok"].asBool() || done["code"].asInt() != -1 || done["text"] != "The query has been canceled")
      throw Missing{"refusal of a query that is not JSON (got " + Compact(done) + ")"};
    return "not json -> -1 The query has been canceled";
  }

  std::string GotMessage() {
    const std::optional<Json::Value> fixture = Parse(Fixture("WxGotMsg text with emoji markup"));
    if (!fixture || !(*fixture)["values"][0].isObject()) throw Missing{"fixture WxGotMsg"};
    m_incoming = (*fixture)["values"][0];
    m_contactHead = m_incoming["HeadImgUrl"].asString();
    Json::Value request;
    request["type"] = "WxGotMsg";
    request["values"].append(5);
    request["values"].append(m_incoming);
    return Query(m_wechat, Compact(request), "WxGotMsg success.");
  }

  std::string CreateDialog() {
    const Json::Value record = WaitRecord("wx_create_dialog", [](const Json::Value& r) {
      return r["path"] == e2e::kCreateDialogPath;
    });
    if (record["body"].asString().find(m_lastUpload) == std::string::npos)
      throw Missing{"wx_create_dialog with the face address " + m_lastUpload};
    return MaskSecrets(record["body"].asString());
  }

  std::string Push() {
    std::vector<Json::Value> pushes;
    for (int i = 0; i <= e2e::kRefusedPushes; ++i) {
      pushes.push_back(WaitRecord("wx_msg_push " + std::to_string(i + 1), [](const Json::Value& r) {
        return r["path"] == e2e::kMessagePushPath;
      }));
    }
    for (const Json::Value& push : pushes)
      if (push["body"] != pushes.back()["body"]) throw Missing{"the refused push sent again unchanged"};
    const std::optional<Json::Value> body = Parse(pushes.back()["body"].asString());
    const Json::Value& msg = body ? (*body)["msgs"][0] : Json::Value::nullSingleton();
    // The entry that is a number brought nothing of its own.
    if (!body || (*body)["msgs"].size() != 1) throw Missing{"a push of the one message alone"};
    if (msg["dialog_id"] != e2e::kDialogId || msg["from_user"] != e2e::kServiceUserId || msg["robot_ans"] != 1 ||
        msg["client_msg_id"] != m_incoming["MsgId"])
      throw Missing{"wx_msg_push of the message with dialog 57, user u1 and robot_ans 1"};
    m_localIndex = msg["local_index"].asInt();
    return MaskSecrets(pushes.back()["body"].asString()) + " (refused twice, then answered)";
  }

  std::string RobotSend() {
    Json::Value call = Wait("WxRobotSendMsg", [&](const Json::Value& m) {
      return Is(m, "page_call", m_wechat) && m["name"] == "WxRobotSendMsg";
    });
    const std::optional<Json::Value> sent = Parse(call["args"][0].asString());
    if (!sent || (*sent)["text"] != e2e::kRobotAnswer || (*sent)["ToUserName"] != m_incoming["FromUserName"])
      throw Missing{"WxRobotSendMsg {\"text\":\"您好\"} to the sender (got " + Compact(call["args"]) + ")"};
    return "wechat:on:WxRobotSendMsg " + call["args"][0].asString();
  }

  std::string Echo() {
    Json::Value echo = m_incoming;
    echo["MsgId"] = m_incoming["MsgId"].asString() + "0";
    echo["MsgContent"] = e2e::kRobotAnswer;
    echo["IsSend"] = true;
    echo["ToUserName"] = m_incoming["FromUserName"];
    echo["FromUserName"] = m_incoming["ToUserName"];
    Json::Value request;
    request["type"] = "WxGotMsg";
    request["values"].append(echo);
    Query(m_wechat, Compact(request), "WxGotMsg success.");
    const Json::Value push = WaitRecord("wx_msg_push of the echo", [](const Json::Value& r) {
      return r["path"] == e2e::kMessagePushPath;
    });
    const std::optional<Json::Value> body = Parse(push["body"].asString());
    const Json::Value& msg = body ? (*body)["msgs"][0] : Json::Value::nullSingleton();
    if (msg["mark"] != 1 || msg["client_msg_id"] != echo["MsgId"]) throw Missing{"the echo pushed with mark 1"};
    // The message's local index went out in exactly one answered push.
    int carrying = 0;
    for (const Json::Value& r : m_service.Records()) {
      if (r["path"] != e2e::kMessagePushPath) continue;
      const std::optional<Json::Value> b = Parse(r["body"].asString());
      for (const Json::Value& m : b ? (*b)["msgs"] : Json::Value()) carrying += m["local_index"] == m_localIndex;
    }
    if (carrying != e2e::kRefusedPushes + 1) throw Missing{"the message's local index in exactly one answered push"};
    return "echo pushed with mark 1: " + MaskSecrets(push["body"].asString());
  }

  std::string TextCount() {
    const Json::Value record = WaitRecord("work_record_write", [](const Json::Value& r) {
      return r["path"] == e2e::kTextCountPath;
    }, true);
    if (record["target"].asString().find("text_count=2") == std::string::npos)
      throw Missing{"work_record_write with text_count=2"};
    return MaskSecrets(record["target"].asString());
  }

  std::string Offline() {
    m_exitCode = m_run.Terminate(kWaitMs);
    if (!m_loggedIn) return "SIGTERM (no WeChat account to report)";
    const Json::Value record = WaitRecord("set_wp_online_state", [&](const Json::Value& r) {
      return r["path"] == e2e::kSetStatePath;
    }, true);
    if (record["target"].asString().find("wxuin=" + m_uin) == std::string::npos)
      throw Missing{"set_wp_online_state for " + m_uin};
    return MaskSecrets(record["target"].asString());
  }

  std::string Exit() {
    if (!m_exitCode) throw Missing{"the program's own end after SIGTERM"};
    if (*m_exitCode != 0) throw Missing{"exit code 0 (got " + std::to_string(*m_exitCode) + ")"};
    return "exit code 0";
  }

  std::string NoSecret() {
    std::vector<std::string> files = m_run.FilesContaining(kSecret);
    if (!files.empty()) throw Missing{"a run without \"secret\" in " + files.front()};
    return "no log file, console.log, stdout or stderr holds it";
  }

  std::string DroppedAtExit() {
    const std::string lead = "wechat account released at exit: ";
    if (m_droppedAtExit.empty()) {
      const std::vector<std::string> files = m_run.FilesContaining(lead);
      if (!files.empty()) throw Missing{"a quit that drops nothing (a record in " + files.front() + ")"};
      return "nothing";
    }
    if (m_run.FilesContaining(lead + m_droppedAtExit).empty())
      throw Missing{"the ERROR record \"" + lead + m_droppedAtExit + "\""};
    return lead + m_droppedAtExit;
  }

  FakeService& m_service;
  ClientRun& m_run;
  Json::Value m_fixtures;
  size_t m_nextRecord = 0;
  int m_queryId = 0;
  int m_workbench = 0;
  std::string m_workbenchUrl;
  int m_wechat = 0;
  std::string m_wechatUrl;
  std::string m_uin;
  std::string m_firstUin;  // the road's account, after its page logged in as another
  std::string m_headImage;
  std::string m_contactHead;
  std::string m_lastUpload;
  int m_uploads = 0;
  Json::Value m_incoming;
  int m_localIndex = 0;
  bool m_loggedIn = false;
  std::optional<int> m_exitCode;
  // The relay messages.
  std::set<std::string> m_relayIds;
  std::set<std::string> m_delivered;
  std::set<int> m_localIndexes;
  std::set<std::string> m_typed;
  size_t m_relayRecord = 0;  // service records counted so far
  size_t m_relayPushes = 0;
  bool m_refusedRelay = false;
  std::string m_pushProblem;
  std::string m_typedProblem;
  // The messages of Zed, in the order sent.
  std::vector<std::string> m_zedIds;
  // The messages of the two chats sent while pushes are refused, per chat in
  // the order sent; the service record after the first refusals.
  std::map<char, std::vector<std::string>> m_chatIds;
  size_t m_refusedMark = 0;
  // What the quit drops: "uin, n messages and m media files dropped"; empty
  // for nothing.
  std::string m_droppedAtExit;
};

}  // namespace e2e
