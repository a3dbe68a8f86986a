// A web-WeChat page on a render side of its own with the group-message task
// store behind its "rendereRecvFunc": a temporary data folder and mutex
// folder, a fixed time zone (UTC+8) and the manual clock.
#pragma once

#include <string>
#include <vector>

#include "DeploymentSettings.h"
#include "base/IniFile.h"
#include "bridge_fixture.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/env_driver.h"
#include "win32/testing/temp_dir.h"

namespace task_store_test {

// 1970-01-01 in FILETIME units.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;
// Monday 2026-01-05 17:00:00 in UTC+8.
constexpr int64_t kMonday = 1767603600;

inline CefRefPtr<CefV8Value> Text(const std::string& text) { return CefV8Value::CreateString(text); }

// The page's copy of a window function called from inside a page function.
inline CefRefPtr<CefV8Value> CallFromPage(const std::string& function, const std::string& text) {
  CefRefPtr<CefV8Value> fn = CefV8Context::GetCurrentContext()->GetGlobal()->GetValue(function);
  return fn ? fn->ExecuteFunction(nullptr, CefV8ValueList{Text(text)}) : nullptr;
}

// The "id"s of a task list's JSON text, in order.
inline std::vector<int> Ids(CefRefPtr<CefListValue> list) {
  std::vector<int> ids;
  for (size_t i = 0; list && i < list->GetSize(); ++i) {
    CefRefPtr<CefDictionaryValue> task = list->GetDictionary(i);
    ids.push_back(task && HasKeyOfType(task, "id", VTYPE_INT) ? task->GetInt("id") : -1);
  }
  return ids;
}
inline std::vector<int> Ids(const std::string& json) { return Ids(JsonToList(json)); }

// A "WxAddGroupMsgTask" text with that role (JSON) and name.
inline std::string AddTask(const std::string& uin, const std::string& role, const std::string& name = "t") {
  return R"({"type":"WxAddGroupMsgTask","values":{"uin":")" + uin + R"(","taskInfo":{"taskName":")" + name +
         R"(","contacts":[{"nick":"Bob","remarkName":""}],"msg":"hi","interver":2},"role":)" + role + "}}";
}
inline std::string Command(const std::string& type, const std::string& values) {
  return R"({"type":")" + type + R"(","values":)" + values + "}";
}
inline std::string Uin(const std::string& uin) { return Command("WxUin", R"({"uin":")" + uin + R"("})"); }

class TaskStoreTest : public bridge_test::BridgeTest {
 public:
  TaskStoreTest()
      : data_home_("XDG_DATA_HOME", dir_.Path("data").c_str()),
        runtime_("XDG_RUNTIME_DIR", dir_.MakeDir("run").c_str()),
        zone_("CST-8") {
    SetNow(kMonday);
  }

  void SetUp() override {
    BridgeTest::SetUp();
    OpenWechatPage();
  }

  // The manual clock at that second.
  static void SetNow(int64_t unix_time) {
    win32::testing::UseManualClock(kUnixEpochFileTime + static_cast<uint64_t>(unix_time) * 10000000ULL);
  }

  // A web-WeChat page whose "massOrderList" and "cefMassSend" record their
  // argument and then run the hooks.
  void OpenWechatPage() {
    wechat_ = OpenPage(std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
    RegisterRecorders();
  }

  // The page reloads: its script context goes, and its functions with it.
  void ReleasePage() {
    cef::testing::ReleaseContext(wechat_);
    cef::testing::PumpUntilIdle();
  }
  // The reloaded page's new context, which registers its functions again.
  void ReloadPage() {
    cef::testing::CreateContext(wechat_);
    cef::testing::PumpUntilIdle();
    RegisterRecorders();
  }

  // A new render process (a new store) showing the page.
  void Restart() {
    app_ = new common::ClientAppRenderer();
    render_ = cef::testing::StartRenderProcess(app_.get());
    OpenWechatPage();
  }

  // A new store whose account `uin` holds no tasks yet; nothing recorded.
  void FreshStore(const std::string& uin) {
    Restart();
    Store(uin, R"({"index":0,"values":[]})");
    Recv(Uin(uin));
    ClearPageCalls();
  }

  // The page calls rendereRecvFunc(text); its result as text.
  std::string Recv(const std::string& text) {
    return Call(wechat_, "rendereRecvFunc", [text] { return CefV8ValueList{Text(text)}; });
  }
  static std::string Success(const std::string& type) { return "'rendereRecvFunc: " + type + " success'"; }

  bool Tick() { return Dispatch(wechat_, "wechat:on:WxTickTock"); }
  // Ticks every 2 s from `first` on, up to `last`.
  void TickEvery2s(int64_t first, int64_t last) {
    for (int64_t now = first; now <= last; now += 2) {
      SetNow(now);
      Tick();
    }
  }

  std::wstring TaskFile() const { return dir_.WPath("data/Kestrel/ZEL/group-task.ini"); }
  std::string TaskFileBytes() const { return win32::testing::ReadFileText(dir_.Path("data/Kestrel/ZEL/group-task.ini")); }
  // The stored value under the uin, whole.
  std::wstring StoredText(const std::string& uin) const {
    return CIniFile(TaskFile(), L"GroupTaskList").GetWholeString(std::wstring(uin.begin(), uin.end()));
  }
  CefRefPtr<CefDictionaryValue> Stored(const std::string& uin) const { return JsonToDictionary(StoredText(uin)); }
  std::vector<int> StoredIds(const std::string& uin) const {
    CefRefPtr<CefDictionaryValue> stored = Stored(uin);
    return stored ? Ids(stored->GetList("values")) : std::vector<int>{-2};
  }
  void Store(const std::string& uin, const std::string& value) const {
    dir_.MakeDir("data/Kestrel/ZEL");
    const std::wstring wide(value.begin(), value.end());
    WritePrivateProfileStringW(L"GroupTaskList", std::wstring(uin.begin(), uin.end()).c_str(), wide.c_str(),
                               TaskFile().c_str());
  }

  // What the store lists now (asked as the page asks); clears the records.
  std::vector<int> Listed(const std::string& uin) {
    lists_.clear();
    Recv(Command("WxUpdateGroupMsgTaskList", R"({"uin":")" + uin + R"("})"));
    const std::vector<int> ids = lists_.empty() ? std::vector<int>{-2} : Ids(lists_.back());
    lists_.clear();
    return ids;
  }

  // The store's INFO records of tasks whose time passed between two ticks.
  std::vector<std::string> MissedRecords() const {
    std::vector<std::string> missed;
    for (const auto& record : Records(google::GLOG_INFO, "renderer\\wechat_renderer.cpp"))
      if (record.rfind("group task missed:", 0) == 0) missed.push_back(record);
    return missed;
  }

  void ClearPageCalls() {
    lists_.clear();
    sends_.clear();
  }

 protected:
  void RegisterRecorders() {
    RegisterRecorder("massOrderList", &lists_, &on_list_);
    RegisterRecorder("cefMassSend", &sends_, &on_send_);
  }
  void RegisterRecorder(const std::string& name, std::vector<std::string>* texts, std::function<void()>* hook) {
    Call(wechat_, "registerKsFunc", [=] {
      return CefV8ValueList{Text(name), cef::testing::CreatePageFunction(name, [=](const CefV8ValueList& arguments) {
                              texts->push_back(arguments.size() == 1 && arguments[0]->IsString()
                                                   ? arguments[0]->GetStringValue().ToString()
                                                   : "?");
                              if (*hook) (*hook)();
                              return CefRefPtr<CefV8Value>();
                            })};
    });
  }

  win32::testing::TempDir dir_;
  win32::testing::EnvScope data_home_;
  win32::testing::EnvScope runtime_;
  win32::testing::TimeZoneScope zone_;
  win32::testing::ManualClockScope clock_;
  int wechat_ = 0;
  std::vector<std::string> lists_;  // arguments of massOrderList
  std::vector<std::string> sends_;  // arguments of cefMassSend
  std::function<void()> on_list_;
  std::function<void()> on_send_;
};

}  // namespace task_store_test
