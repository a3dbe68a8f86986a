#include "base/Logging.h"

#include "renderer/wechat_renderer.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DeploymentSettings.h"
#include "base/DataFolders.h"
#include "base/IniFile.h"
#include "base/LogMask.h"
#include "base/common/TimeText.h"
#include "browser/frame_address.h"
#include "browser/value_conversion.h"
#include "renderer/JsFunctionRegistry.h"
#include "renderer/page_bridge.h"

namespace wechat {
namespace renderer {

namespace {

const char kRegisterFunction[] = "registerKsFunc";
const char kTaskFunction[] = "rendereRecvFunc";
const char kMessagePrefix[] = "wechat:on";
const char kTickFunction[] = "WxTickTock";
const char kContextCreatedMessage[] = "OnContextCreated";

// Group-message tasks.
const char kTaskListMessage[] = "wechat:on:massOrderList";
const char kMassSendMessage[] = "wechat:on:cefMassSend";
const char kMassSendFunction[] = "cefMassSend";
const wchar_t kTaskSection[] = L"GroupTaskList";
const char kTimePattern[] = "%d-%d-%d %d:%d:%d";
// Shared by the task stores of every render process of the user.
const wchar_t kTaskFileMutex[] = L"ZEL-group-task-ini";
const DWORD kTaskFileWaitMs = 5000;
// The browser's tick period: the first tick looks back this far.
const int64_t kTickSeconds = 2;
// A time this close to a tick, either side, is due at it.
const int64_t kDueMarginSeconds = 1;
// A late tick looks back to the previous one, but never further than this:
// a time that passed while no tick ran (sleep, a stopped program, a clock
// set forward) is missed, not sent late.
const int64_t kLookBackSeconds = 60;
// A task the page could not take is offered again at each tick until this
// long after its time.
const int64_t kRetrySeconds = 60;
// How many of a task's hand-overs (the latest) the scheduler remembers.
const size_t kHandOversKept = 16;

// A task as the page and the file carry it.
typedef CefRefPtr<CefDictionaryValue> GroupTask;

// Owns the task file's named mutex for its life; after kTaskFileWaitMs
// without it the file access goes on unlocked.
class TaskFileLock {
 public:
  explicit TaskFileLock(HANDLE mutex) : mutex_(mutex) {
    const DWORD result = mutex_ ? WaitForSingleObject(mutex_, kTaskFileWaitMs) : WAIT_FAILED;
    owned_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    if (!mutex_)
      LOG(ERROR) << "group-task.ini mutex not available; going on without";
    else if (!owned_)
      LOG(ERROR) << "group-task.ini not locked within " << kTaskFileWaitMs << " ms; going on without";
  }
  ~TaskFileLock() {
    if (owned_) ReleaseMutex(mutex_);
  }
  TaskFileLock(const TaskFileLock&) = delete;
  TaskFileLock& operator=(const TaskFileLock&) = delete;

 private:
  HANDLE mutex_;
  bool owned_;
};

// A uin names an ini key: 1 to 20 ASCII digits.
bool IsValidUin(const std::string& uin) {
  return !uin.empty() && uin.size() <= 20 &&
         std::all_of(uin.begin(), uin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The leading number of a text, as atoi reads it; 0 when there is none or it overflows.
long LeadingNumber(const std::string& text) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : value;
}

// Due when the task time lies within a second of now, or after `from` (the
// previous tick, at most kLookBackSeconds back) and at or before now.
bool IsDue(int64_t task_time, int64_t from, int64_t now) {
  if (task_time <= 0 || now <= 0) return false;
  const int64_t difference = task_time - now;
  return (difference >= -kDueMarginSeconds && difference <= kDueMarginSeconds) ||
         (task_time > from && task_time <= now);
}

// A day of a weekly task's "day" list names the weekday (0 Sunday to 6
// Saturday): "7" and "0 mod 7" Sunday, "1" to "6" Monday to Saturday.
bool DayListNames(CefRefPtr<CefListValue> days, int weekday) {
  for (size_t i = 0; i < days->GetSize(); ++i) {
    if (days->GetType(i) != VTYPE_STRING) continue;
    const long day = LeadingNumber(days->GetString(i).ToString());
    if (day != 0 && day % 7 == weekday) return true;
  }
  return false;
}

// The latest time at or before now at which a weekly task's "repeat" falls
// (its time on one of its days, looked for back to the same weekday a week
// earlier); 0 when there is none.
int64_t WeeklyTaskTime(CefRefPtr<CefDictionaryValue> role, int64_t now) {
  if (!HasKeyOfType(role, "repeat", VTYPE_DICTIONARY)) return 0;
  CefRefPtr<CefDictionaryValue> repeat = role->GetDictionary("repeat");
  if (!HasKeyOfType(repeat, "time", VTYPE_STRING) || !HasKeyOfType(repeat, "day", VTYPE_LIST)) return 0;
  CefRefPtr<CefListValue> days = repeat->GetList("day");
  const std::time_t seconds = static_cast<std::time_t>(now);
  std::tm today{};
  if (localtime_s(&today, &seconds) != 0) return 0;
  for (int back = 0; back <= 7; ++back) {
    // Noon of that day: away from the hours a change of daylight saving moves.
    std::tm day = today;
    day.tm_mday -= back;
    day.tm_hour = 12;
    day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const std::time_t noon = std::mktime(&day);
    if (noon == static_cast<std::time_t>(-1) || !DayListNames(days, day.tm_wday)) continue;
    const std::string date = FormatTimeText(noon);
    const size_t space = date.find(' ');
    if (space == std::string::npos) return 0;
    const int64_t time = ParseTimeText(date.substr(0, space + 1) + repeat->GetString("time").ToString(), kTimePattern);
    if (time > 0 && time <= now) return time;
  }
  return 0;
}

// Whether the task is a one-off task ("role" with a text "time").
bool IsOneOff(GroupTask task) {
  return HasKeyOfType(task, "role", VTYPE_DICTIONARY) && HasKeyOfType(task->GetDictionary("role"), "time", VTYPE_STRING);
}

// A task's time for a tick at `now`: a one-off task's own time, a weekly
// task's latest occurrence at or before now; 0 or less when it has none.
int64_t TaskTime(GroupTask task, int64_t now) {
  if (!HasKeyOfType(task, "role", VTYPE_DICTIONARY)) return 0;
  CefRefPtr<CefDictionaryValue> role = task->GetDictionary("role");
  if (HasKeyOfType(role, "time", VTYPE_STRING))
    return ParseTimeText(role->GetString("time").ToString(), kTimePattern);
  return WeeklyTaskTime(role, now);
}

// Whether the task, one-off or weekly, falls at that time.
bool FallsAt(GroupTask task, int64_t time) { return time > 0 && TaskTime(task, time) == time; }

// The web WeChat pages' bridge.
class WechatRenderDelegate : public page_bridge::HandlerDelegate<WechatRenderDelegate> {
 public:
  class Handler : public page_bridge::BridgeHandler {
   public:
    // "registerKsFunc"(fn) or (name, fn); "rendereRecvFunc"(json).
    bool Execute(const CefString& name,
                 CefRefPtr<CefV8Value> object,
                 const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval,
                 CefString& exception) override;
    // "wechat:on:<fn>": runs the group-message scheduler for "WxTickTock",
    // else calls the page's fn with the message's arguments.
    bool DispatchToPage(CefRefPtr<CefProcessMessage> message, CefRefPtr<CefBrowser> browser);

    // Group-message tasks: one scheduler tick for the browser's page.
    void RunGroupTaskScheduler(CefRefPtr<CefBrowser> browser);

    ~Handler() override {
      if (m_taskFileMutex) CloseHandle(m_taskFileMutex);
    }

   private:
    // Group-message tasks: a command of the page's "rendereRecvFunc"; true
    // when carried out, with the result set.
    bool ReceiveGroupTaskCommand(const CefString& json, CefRefPtr<CefV8Value>& retval);
    // Carries out one command; false when refused.
    bool RunTaskCommand(const std::string& type, CefRefPtr<CefDictionaryValue> values, int now, bool* send,
                        bool* save);
    // "values"."uin" is the current uin.
    bool IsCurrentUin(CefRefPtr<CefDictionaryValue> values) const;
    // "values"."id" names a stored task.
    bool HasTask(CefRefPtr<CefDictionaryValue> values) const;
    // Creates the task file, holding only the UTF-16LE byte-order mark, when
    // it is missing; the caller holds the task file's mutex.
    void EnsureTaskFile();
    // Access to the task file, made once.
    void OpenTaskStore();
    // The current uin's tasks from the file.
    void LoadTasks();
    void SaveTasks(int next_id, CefRefPtr<CefListValue> list);
    // Lists the tasks (latest edit first); saves and/or sends the list.
    void SendTaskList(CefRefPtr<CefBrowser> browser, bool send, bool save);
    // Whether the current account's task went to the page at that time.
    bool WasHandedOver(int id, int64_t time) const;
    void RememberHandOver(int id, int64_t time);
    // Forgets what the scheduler knows of the current account's task: its
    // hand-overs and a hand-over waiting for the page.
    void ForgetSchedule(int id);
    // Removes the task when it is a one-off whose time went to the page
    // (also as a weekly task's occurrence before an edit): it has gone.
    // Saved later.
    void DropIfHandedOver(int id);
    // The same for every task of the account.
    void DropOneOffsHandedOver();
    // The named mutex around every access to the task file (made on first use).
    HANDLE TaskFileMutex();
    void LogReleased(const JsFunctionRegistry::Key& key) override;

    int m_nextTaskId = 0;
    std::unique_ptr<CIniFile> m_taskFile;
    CefString m_taskFilePath;
    CefString m_uin;
    std::map<int, GroupTask> m_tasks;
    // Per account (uin) and task id, the times (occurrences) handed over to
    // the page, the latest kHandOversKept in the order they went: none goes
    // again, whatever edits, clock changes, page reloads and account loads
    // come between. Kept while the task exists; other accounts' stay here
    // for when they are loaded again.
    std::map<std::string, std::map<int, std::vector<int64_t>>> m_handOvers;
    // Per task the page could not take, the time it waits to hand over; an
    // edit after which the task no longer falls at that time forgets it.
    std::map<int, int64_t> m_pendingTasks;
    // A one-off task handed over has left m_tasks, not yet the file.
    bool m_unsavedHandOver = false;
    // The time of the previous tick; 0 before the first.
    int64_t m_lastTick = 0;
    HANDLE m_taskFileMutex = nullptr;

    IMPLEMENT_REFCOUNTING(Handler);
  };

  WechatRenderDelegate() : handler_(new Handler()) {}

  void OnContextCreated(CefRefPtr<common::ClientAppRenderer>,
                        CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    if (!IsMainFrameAt(frame, WECHAT_ORIGIN_1) && !IsMainFrameAt(frame, WECHAT_ORIGIN_2))
      return;
    LOG(INFO) << "wechat renderer : OnContextCreated";
    page_bridge::DebugOutput("wechat renderer: OnContextCreated \r\n");
    page_bridge::DefineWindowFunction(context, kRegisterFunction, handler_);
    page_bridge::DefineWindowFunction(context, kTaskFunction, handler_);
    browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(kContextCreatedMessage));
  }

  Handler* handler() { return handler_.get(); }

 private:
  CefRefPtr<Handler> handler_;
  IMPLEMENT_REFCOUNTING(WechatRenderDelegate);
};

bool WechatRenderDelegate::Handler::Execute(const CefString& name,
                                            CefRefPtr<CefV8Value>,
                                            const CefV8ValueList& arguments,
                                            CefRefPtr<CefV8Value>& retval,
                                            CefString&) {
  if (name == kRegisterFunction) {
    CefRefPtr<CefV8Value> function;
    std::string function_name;
    if (arguments.size() == 1 && arguments[0]->IsFunction()) {
      function = arguments[0];
      function_name = function->GetFunctionName().ToString();
    } else if (arguments.size() == 2 && arguments[1]->IsFunction() && arguments[0]->IsString()) {
      function = arguments[1];
      function_name = arguments[0]->GetStringValue().ToString();
    } else {
      retval = CefV8Value::CreateString("Fail");
      return false;
    }
    if (function_name.empty()) return false;
    const int browser_id = Register(function_name, function);
    LOG(INFO) << "wechat renderer register func: " << function_name << ", broswerId:" << browser_id;
    retval = CefV8Value::CreateString("registerKsFunc:" + function_name + " success");
    return true;
  }
  if (name == kTaskFunction && arguments.size() == 1 && arguments[0]->IsString())
    return ReceiveGroupTaskCommand(arguments[0]->GetStringValue(), retval);
  retval = CefV8Value::CreateString("Fail");
  return false;
}

void WechatRenderDelegate::Handler::LogReleased(const JsFunctionRegistry::Key& key) {
  LOG(INFO) << "wechat renderer release func: " << key.first << ", broswerId:" << key.second;
}

bool WechatRenderDelegate::Handler::DispatchToPage(CefRefPtr<CefProcessMessage> message,
                                                   CefRefPtr<CefBrowser> browser) {
  const std::optional<std::string> fn = page_bridge::PageFunctionName(message, kMessagePrefix);
  if (!fn) return false;
  if (*fn == kTickFunction) {
    RunGroupTaskScheduler(browser);
    return true;
  }
  return page_bridge::CallRegisteredFunction(registry_, *fn, browser, message, [&](const auto& outcome) {
    if (outcome.succeeded) {
      LOG(INFO) << "wechat renderer call func: " << *fn << ", param: " << outcome.arguments << " success.";
      return;
    }
    LOG(ERROR) << "wechat renderer call func: " << *fn << ", param: " << outcome.arguments << " failed.";
    if (!outcome.exception.empty()) LOG(ERROR) << outcome.exception;
  });
}

bool WechatRenderDelegate::Handler::ReceiveGroupTaskCommand(const CefString& json, CefRefPtr<CefV8Value>& retval) {
  LOG(INFO) << "wechat rendere get: " << MaskSecrets(json.ToString());
  CefRefPtr<CefDictionaryValue> command = JsonToDictionary(json);
  if (!command || !HasKeyOfType(command, "type", VTYPE_STRING) || !HasKeyOfType(command, "values", VTYPE_DICTIONARY)) {
    retval = CefV8Value::CreateString("Fail");
    return false;
  }
  // lastEditTime keeps the low 32 bits.
  const int now = static_cast<int>(static_cast<uint32_t>(CurrentUnixTime()));
  const std::string type = command->GetString("type").ToString();
  bool send = false;
  bool save = false;
  const bool done = RunTaskCommand(type, command->GetDictionary("values"), now, &send, &save);
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  SendTaskList(context ? context->GetBrowser() : nullptr, send, save);
  if (!done) {
    retval = CefV8Value::CreateString("Fail");
    return false;
  }
  retval = CefV8Value::CreateString("rendereRecvFunc: " + type + " success");
  return true;
}

bool WechatRenderDelegate::Handler::RunTaskCommand(const std::string& type,
                                                   CefRefPtr<CefDictionaryValue> values,
                                                   int now,
                                                   bool* send,
                                                   bool* save) {
  if (type == "WxAddGroupMsgTask") {
    // No id is left above the last one.
    if (!IsCurrentUin(values) || m_nextTaskId == std::numeric_limits<int>::max()) return false;
    values->SetInt("id", m_nextTaskId);
    values->SetInt("lastEditTime", now);
    m_tasks[m_nextTaskId++] = values->Copy(false);
    *send = *save = true;
    return true;
  }
  if (type == "WxEditGroupMsgTask") {
    if (!IsCurrentUin(values) || !HasTask(values)) return false;
    const int id = values->GetInt("id");
    values->SetInt("lastEditTime", now);
    // The occurrences handed over stay taken; a wait for the page holds
    // while the task still falls at the time it waits at.
    const auto pending = m_pendingTasks.find(id);
    if (pending != m_pendingTasks.end() && !FallsAt(values, pending->second)) m_pendingTasks.erase(pending);
    m_tasks[id] = values->Copy(false);
    *send = *save = true;
    return true;
  }
  if (type == "WxDeleteGroupMsgTask") {
    if (!IsCurrentUin(values) || !HasTask(values)) return false;
    m_tasks.erase(values->GetInt("id"));
    ForgetSchedule(values->GetInt("id"));
    *save = true;
    return true;
  }
  if (type == "WxUpdateGroupMsgTaskList") {
    if (!IsCurrentUin(values)) return false;
    *send = true;
    return true;
  }
  if (type == "WxUin") {
    if (!HasKeyOfType(values, "uin", VTYPE_STRING)) return false;
    const CefString uin = values->GetString("uin");
    if (!IsValidUin(uin.ToString())) return false;
    // The page may load an account from inside "cefMassSend": the one-off
    // tasks handed over, the one handed over now too, leave the file before
    // it is read.
    DropOneOffsHandedOver();
    if (m_unsavedHandOver) SendTaskList(nullptr, false, true);
    // Another account starts from its own stored tasks only.
    if (uin != m_uin) {
      m_tasks.clear();
      m_pendingTasks.clear();
      m_nextTaskId = 0;
    }
    m_uin = uin;
    OpenTaskStore();
    LoadTasks();
    // What the scheduler remembers of the account's tasks that are gone
    // goes with them; a one-off that went and is still stored leaves.
    const auto remembered = m_handOvers.find(m_uin.ToString());
    if (remembered != m_handOvers.end()) {
      for (auto it = remembered->second.begin(); it != remembered->second.end();)
        it = m_tasks.count(it->first) > 0 ? std::next(it) : remembered->second.erase(it);
      if (remembered->second.empty()) m_handOvers.erase(remembered);
    }
    DropOneOffsHandedOver();
    if (m_unsavedHandOver) SendTaskList(nullptr, false, true);
    return true;
  }
  return false;
}

bool WechatRenderDelegate::Handler::IsCurrentUin(CefRefPtr<CefDictionaryValue> values) const {
  return !m_uin.empty() && HasKeyOfType(values, "uin", VTYPE_STRING) && values->GetString("uin") == m_uin;
}

bool WechatRenderDelegate::Handler::HasTask(CefRefPtr<CefDictionaryValue> values) const {
  return HasKeyOfType(values, "id", VTYPE_INT) && m_tasks.count(values->GetInt("id")) > 0;
}

HANDLE WechatRenderDelegate::Handler::TaskFileMutex() {
  if (!m_taskFileMutex) m_taskFileMutex = CreateMutexW(nullptr, FALSE, kTaskFileMutex);
  return m_taskFileMutex;
}

void WechatRenderDelegate::Handler::EnsureTaskFile() {
  if (m_taskFilePath.empty()) return;
  const std::wstring path = m_taskFilePath.ToWString();
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  // A UTF-16LE text file, so that the profile functions write UTF-16.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const unsigned char mark[] = {0xFF, 0xFE};
  DWORD written = 0;
  WriteFile(file, mark, sizeof mark, &written, nullptr);
  CloseHandle(file);
}

void WechatRenderDelegate::Handler::OpenTaskStore() {
  if (m_taskFile) return;
  const std::wstring path = GetGroupTaskIniPath();
  if (path.empty()) return;
  m_taskFile = std::make_unique<CIniFile>(path, kTaskSection);
  m_taskFilePath = path;
  TaskFileLock lock(TaskFileMutex());
  EnsureTaskFile();
}

void WechatRenderDelegate::Handler::LoadTasks() {
  if (m_uin.empty() || !m_taskFile) return;
  std::wstring text;
  {
    TaskFileLock lock(TaskFileMutex());
    text = m_taskFile->GetWholeString(m_uin.ToWString());
  }
  if (text.empty()) return;
  CefRefPtr<CefDictionaryValue> stored = JsonToDictionary(text);
  if (!stored || !HasKeyOfType(stored, "index", VTYPE_INT) || !HasKeyOfType(stored, "values", VTYPE_LIST)) return;
  // The next id lies above the stored "index" and above every stored id, so
  // that a new task never takes the id of one in the file.
  int next_id = stored->GetInt("index");
  m_tasks.clear();
  CefRefPtr<CefListValue> list = stored->GetList("values");
  for (size_t i = 0; i < list->GetSize(); ++i) {
    if (list->GetType(i) != VTYPE_DICTIONARY) continue;
    CefRefPtr<CefDictionaryValue> task = list->GetDictionary(i);
    if (!HasKeyOfType(task, "id", VTYPE_INT)) continue;
    const int id = task->GetInt("id");
    m_tasks[id] = task->Copy(false);
    if (id >= next_id) next_id = id == std::numeric_limits<int>::max() ? id : id + 1;
  }
  m_nextTaskId = next_id;
}

void WechatRenderDelegate::Handler::SaveTasks(int next_id, CefRefPtr<CefListValue> list) {
  if (m_uin.empty() || !m_taskFile) return;
  CefRefPtr<CefDictionaryValue> stored = CefDictionaryValue::Create();
  stored->SetInt("index", next_id);
  stored->SetList("values", list->Copy());
  const std::wstring text = DictionaryToJson(stored).ToWString();
  TaskFileLock lock(TaskFileMutex());
  EnsureTaskFile();
  m_taskFile->WriteString(m_uin.ToWString(), text);
}

void WechatRenderDelegate::Handler::SendTaskList(CefRefPtr<CefBrowser> browser, bool send, bool save) {
  if (!send && !save) return;
  std::vector<std::tuple<int, int, GroupTask>> order;  // lastEditTime, id, task
  for (auto& [id, task] : m_tasks) {
    if (!HasKeyOfType(task, "lastEditTime", VTYPE_INT)) task->SetInt("lastEditTime", 0);
    order.emplace_back(task->GetInt("lastEditTime"), id, task);
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(b), std::get<1>(b)) < std::tie(std::get<0>(a), std::get<1>(a));
  });
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (size_t i = 0; i < order.size(); ++i) list->SetDictionary(i, std::get<2>(order[i])->Copy(false));
  // Saved first: the page may change the store from inside "massOrderList".
  if (save) {
    m_unsavedHandOver = false;
    SaveTasks(m_nextTaskId, list);
  }
  if (send && browser) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kTaskListMessage);
    message->GetArgumentList()->SetString(0, ListToJson(list));
    DispatchToPage(message, browser);
  }
}

bool WechatRenderDelegate::Handler::WasHandedOver(int id, int64_t time) const {
  const auto account = m_handOvers.find(m_uin.ToString());
  if (account == m_handOvers.end()) return false;
  const auto task = account->second.find(id);
  return task != account->second.end() && std::find(task->second.begin(), task->second.end(), time) != task->second.end();
}

void WechatRenderDelegate::Handler::RememberHandOver(int id, int64_t time) {
  std::vector<int64_t>& times = m_handOvers[m_uin.ToString()][id];
  times.erase(std::remove(times.begin(), times.end(), time), times.end());
  if (times.size() >= kHandOversKept) times.erase(times.begin());
  times.push_back(time);
}

void WechatRenderDelegate::Handler::ForgetSchedule(int id) {
  const auto account = m_handOvers.find(m_uin.ToString());
  if (account != m_handOvers.end()) {
    account->second.erase(id);
    if (account->second.empty()) m_handOvers.erase(account);
  }
  m_pendingTasks.erase(id);
}

void WechatRenderDelegate::Handler::DropIfHandedOver(int id) {
  const auto task = m_tasks.find(id);
  if (task == m_tasks.end() || !IsOneOff(task->second) || !WasHandedOver(id, TaskTime(task->second, 0))) return;
  m_tasks.erase(task);
  ForgetSchedule(id);
  m_unsavedHandOver = true;
}

void WechatRenderDelegate::Handler::DropOneOffsHandedOver() {
  std::vector<int> ids;
  for (const auto& entry : m_tasks) ids.push_back(entry.first);
  for (const int id : ids) DropIfHandedOver(id);
}

void WechatRenderDelegate::Handler::RunGroupTaskScheduler(CefRefPtr<CefBrowser> browser) {
  // Due is what lies within a second of now or falls after the previous tick
  // (so a tick held up a few seconds skips nothing), looking back at most
  // kLookBackSeconds; the first tick looks back one period.
  const int64_t now = CurrentUnixTime();
  const int64_t previous_tick = m_lastTick != 0 ? m_lastTick : now - kTickSeconds;
  const int64_t from = std::max(previous_tick, now - kLookBackSeconds);
  m_lastTick = now;
  if (m_tasks.empty() || !browser) return;
  // A one-off task edited to a time that went earlier has gone too.
  DropOneOffsHandedOver();

  // Page functions called from here may change the store: walk the ids
  // taken now and look each task up again.
  std::vector<int> ids;
  for (const auto& entry : m_tasks) ids.push_back(entry.first);
  for (const int id : ids) {
    const auto found = m_tasks.find(id);
    if (found == m_tasks.end()) continue;
    const GroupTask task = found->second;
    if (!HasKeyOfType(task, "id", VTYPE_INT) || !HasKeyOfType(task, "role", VTYPE_DICTIONARY) ||
        !HasKeyOfType(task, "taskInfo", VTYPE_DICTIONARY))
      continue;
    const int64_t task_time = TaskTime(task, now + kDueMarginSeconds);
    if (task_time <= 0) continue;
    if (WasHandedOver(id, task_time)) continue;
    const auto pending = m_pendingTasks.find(id);
    if (pending != m_pendingTasks.end() &&
        (pending->second != task_time || now - pending->second > kRetrySeconds)) {
      LOG(WARNING) << "group task hand-over failed: the page took no cefMassSend within " << kRetrySeconds
                   << " s, task missed (id " << id << ", due " << FormatTimeText(pending->second) << ")";
      const bool this_occurrence = pending->second == task_time;
      m_pendingTasks.erase(pending);
      if (this_occurrence) continue;
    }
    const bool waiting = m_pendingTasks.count(id) > 0;
    if (!IsDue(task_time, from, now) && !(waiting && task_time <= now + kDueMarginSeconds)) {
      if (!waiting && task_time > previous_tick && task_time <= from) {
        LOG(INFO) << "group task missed: its time passed while no tick ran (id " << id << ", due "
                  << FormatTimeText(task_time) << ")";
      }
      continue;
    }
    const JsFunctionRegistry::Entry* page = registry_.Find(kMassSendFunction, browser->GetIdentifier());
    if (!page || !page->context->IsValid()) {
      // No page takes it now (its context went with a reload, say): it waits.
      m_pendingTasks[id] = task_time;
      continue;
    }
    // A call that throws counts as taken: the page may have typed to some
    // recipients before; the bridge logs the error. Taken before the call,
    // so that a tick nested in it does not hand the task over again.
    m_pendingTasks.erase(id);
    RememberHandOver(id, task_time);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kMassSendMessage);
    message->GetArgumentList()->SetString(0, DictionaryToJson(task->GetDictionary("taskInfo")));
    DispatchToPage(message, browser);
    // A one-off task goes once, unless the page gave it another time
    // meanwhile; a weekly task the page made a one-off at this time went
    // too. Tasks the page loaded meanwhile were looked at as they came.
    DropIfHandedOver(id);
  }
  if (m_unsavedHandOver) SendTaskList(browser, false, true);
}

}  // namespace

void CreateWechatRenderDelegates(common::ClientAppRenderer::DelegateSet& delegates) {
  delegates.insert(new WechatRenderDelegate());
}

}  // namespace renderer
}  // namespace wechat
