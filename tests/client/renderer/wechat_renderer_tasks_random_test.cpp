// Random runs of the group-message scheduler: a clock that runs, is late and
// jumps back and forth; weekly and one-off tasks added, edited and deleted,
// also from inside "cefMassSend"; ticks nested in the page's call; accounts
// loaded away and back; page reloads. Each seed is repeatable:
// ZEL_RANDOM_SEEDS (default 200) seeds from ZEL_RANDOM_SEED_START (default 1).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/common/TimeText.h"
#include "task_store_fixture.h"

namespace {

using namespace task_store_test;

const int64_t kDay = 86400;
const int64_t kZoneSeconds = 8 * 3600;  // the fixture's UTC+8
const char* const kAccounts[] = {"100", "200"};
// Task times: these seconds around 17:00 on Monday or Tuesday, so at most 14
// occurrences per task.
const int64_t kOffsets[] = {-30, -7, -2, 0, 1, 4, 15};

// The local time of day of an instant, in seconds.
int64_t SecondOfDay(int64_t time) { return ((time + kZoneSeconds) % kDay + kDay) % kDay; }

// When a task is due, as the page gave it.
struct Role {
  bool one_off = true;
  int64_t time = 0;          // one-off
  int64_t second_of_day = 0; // weekly
  std::set<int> days;        // weekly: "1" Monday to "7" Sunday

  std::string Json() const {
    if (one_off) return R"({"time":")" + FormatTimeText(time) + R"("})";
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(second_of_day / 3600),
                  static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60));
    std::string list;
    for (const int day : days) list += (list.empty() ? "\"" : ",\"") + std::to_string(day) + "\"";
    return R"({"repeat":{"time":")" + std::string(clock) + R"(","day":[)" + list + "]}}";
  }

  // The latest time at or before `at` at which the role falls; 0 for none.
  int64_t LatestAtOrBefore(int64_t at) const {
    if (one_off) return time <= at ? time : 0;
    const int64_t day = (at + kZoneSeconds) / kDay;  // local days since 1970-01-01, a Thursday
    for (int64_t back = 0; back <= 7; ++back) {
      const int64_t d = day - back;
      const int weekday = static_cast<int>((d + 4) % 7);  // 0 Sunday
      if (days.count(weekday == 0 ? 7 : weekday) == 0) continue;
      const int64_t instant = d * kDay + second_of_day - kZoneSeconds;
      if (instant <= at) return instant;
    }
    return 0;
  }
};

struct ModelTask {
  std::string uin;
  int id = -1;
  std::vector<Role> versions;  // the role of each add or edit the store took
  bool gone = false;           // deleted, or refused by the store as gone
};

// One seed's run on a fresh store and page.
class RandomRun : public TaskStoreTest {
 public:
  explicit RandomRun(uint64_t seed) : rng_(seed) {}
  void TestBody() override {}

  // Empty when every check held; else what failed, with the run's last steps.
  std::string Run() {
    on_send_ = [this] { OnSend(); };
    now_ = kMonday - 60;
    SetNow(now_);
    Load(kAccounts[0], false);
    for (int step = 0; step < 160 && error_.empty(); ++step) Step();
    if (error_.empty()) return "";
    std::string text = error_ + "\nlast steps:";
    const size_t first = trace_.size() > 40 ? trace_.size() - 40 : 0;
    for (size_t i = first; i < trace_.size(); ++i) text += "\n  " + trace_[i];
    return text;
  }

 private:
  int Random(int below) { return static_cast<int>(rng_() % static_cast<uint64_t>(below)); }
  bool Chance(int percent) { return Random(100) < percent; }
  void Trace(const std::string& line) { trace_.push_back(std::to_string(now_ - kMonday) + "s " + line); }
  void Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  int64_t PoolTime() { return kMonday + Random(2) * kDay + kOffsets[Random(7)]; }

  Role RandomRole() {
    Role role;
    role.one_off = Chance(50);
    const int64_t time = PoolTime();
    role.time = time;
    role.second_of_day = SecondOfDay(time);
    if (!role.one_off) {
      role.days.insert(1 + Random(2));
      while (Chance(40)) role.days.insert(1 + Random(3));  // Wednesday never comes
    }
    return role;
  }

  // A new role for the task: the same times, the same times as the other
  // kind, or new ones.
  Role EditedRole(const Role& role) {
    const int kind = Random(3);
    if (kind == 0) return role;
    if (kind == 1) {
      Role other;
      other.one_off = !role.one_off;
      if (other.one_off) {
        const int64_t falls = role.LatestAtOrBefore(kMonday + (1 + Random(2)) * kDay - 3600);
        if (falls <= 0) return RandomRole();
        other.time = falls;
      } else {
        other.second_of_day = SecondOfDay(role.time);
        const int64_t day = (role.time + kZoneSeconds) / kDay;
        const int weekday = static_cast<int>((day + 4) % 7);
        other.days.insert(weekday == 0 ? 7 : weekday);
        if (Chance(30)) other.days.insert(3);
      }
      return other;
    }
    return RandomRole();
  }

  std::string Name(size_t key) const {
    return "k" + std::to_string(key) + "v" + std::to_string(tasks_[key].versions.size() - 1);
  }

  // The page calls rendereRecvFunc: from outside at the top, else from
  // inside a page function.
  bool Command(const std::string& text) {
    if (depth_ == 0) return Recv(text).rfind("'rendereRecvFunc:", 0) == 0;
    CefRefPtr<CefV8Value> result = CallFromPage("rendereRecvFunc", text);
    return result && result->IsString();
  }

  // A task of the loaded account the model holds, or -1.
  int PickTask() {
    std::vector<size_t> keys;
    for (size_t key = 0; key < tasks_.size(); ++key)
      if (tasks_[key].uin == loaded_ && !tasks_[key].gone) keys.push_back(key);
    return keys.empty() ? -1 : static_cast<int>(keys[Random(static_cast<int>(keys.size()))]);
  }

  void Add() {
    ModelTask task;
    task.uin = loaded_;
    task.versions.push_back(RandomRole());
    tasks_.push_back(task);
    const size_t key = tasks_.size() - 1;
    Trace("add k" + std::to_string(key) + " " + task.versions.back().Json());
    if (!Command(AddTask(loaded_, task.versions.back().Json(), Name(key)))) {
      Fail("add refused");
      return;
    }
    // The new id is the one the file holds that no task of the account had.
    std::set<int> known;
    for (const auto& other : tasks_)
      if (other.uin == loaded_) known.insert(other.id);
    for (const int id : StoredIds(loaded_))
      if (!known.count(id)) tasks_[key].id = id;
    lists_.clear();
    if (tasks_[key].id < 0) Fail("added task not listed");
  }

  void Edit() {
    const int key = PickTask();
    if (key < 0) return;
    ModelTask& task = tasks_[key];
    const Role role = EditedRole(task.versions.back());
    task.versions.push_back(role);
    Trace("edit k" + std::to_string(key) + " " + role.Json());
    const std::string values = R"({"id":)" + std::to_string(task.id) + R"(,"uin":")" + loaded_ +
                               R"(","taskInfo":{"taskName":")" + Name(key) + R"("},"role":)" + role.Json() + "}";
    touched_.insert(key);
    if (!Command(task_store_test::Command("WxEditGroupMsgTask", values))) {
      // A one-off that went has left the store.
      task.versions.pop_back();
      task.gone = true;
      Trace("  refused: gone");
    }
    lists_.clear();
  }

  void Delete() {
    const int key = PickTask();
    if (key < 0) return;
    Trace("delete k" + std::to_string(key));
    touched_.insert(key);
    tasks_[key].gone = true;
    Command(task_store_test::Command("WxDeleteGroupMsgTask", R"({"id":)" + std::to_string(tasks_[key].id) +
                                                                R"(,"uin":")" + loaded_ + R"("})"));
  }

  void Load(const std::string& uin, bool count_as_switch = true) {
    Trace("load " + uin);
    if (count_as_switch && uin != loaded_) switched_ = true;
    loaded_ = uin;
    if (!Command(Uin(uin))) Fail("WxUin refused");
  }

  // What the model expects a tick at now_ to hand over for certain: the
  // occurrences of the loaded account's tasks that the running clock passed
  // since the previous tick 2 s ago, with the page there to take them.
  std::vector<std::pair<size_t, int64_t>> MustGo() const {
    std::vector<std::pair<size_t, int64_t>> due;
    if (last_tick_ != now_ - 2 || !page_up_) return due;
    for (size_t key = 0; key < tasks_.size(); ++key) {
      const ModelTask& task = tasks_[key];
      if (task.uin != loaded_ || task.gone) continue;
      const int64_t time = task.versions.back().LatestAtOrBefore(now_);
      if (time > now_ - 2) due.emplace_back(key, time);
    }
    return due;
  }

  void TopTick() {
    const auto due = MustGo();
    touched_.clear();
    switched_ = false;
    Trace("tick");
    Tick();
    last_tick_ = now_;
    if (switched_) return;  // a task's turn may have come while another account was loaded
    for (const auto& [key, time] : due) {
      if (touched_.count(key)) continue;
      if (!handed_.count({key, time})) {
        Fail("k" + std::to_string(key) + " not handed over at " + FormatTimeText(time));
        return;
      }
      if (!tasks_[key].versions.back().one_off) continue;
      for (const int id : StoredIds(loaded_)) {
        if (id == tasks_[key].id) Fail("k" + std::to_string(key) + " went and is still in the file");
      }
    }
  }

  // The recorder took a "cefMassSend"; the page may act from inside.
  void OnSend() {
    const std::string text = sends_.back();
    const size_t at = text.find(R"("taskName":"k)");
    size_t key = 0;
    size_t version = 0;
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at + 13, "%zuv%zu", &key, &version) != 2 || key >= tasks_.size() ||
        version >= tasks_[key].versions.size()) {
      Fail("unknown hand-over " + text);
      return;
    }
    // The task's occurrence the tick took: its latest time within a second from now.
    const int64_t time = tasks_[key].versions[version].LatestAtOrBefore(now_ + 1);
    Trace("  sent k" + std::to_string(key) + "v" + std::to_string(version) + " due " + FormatTimeText(time));
    if (tasks_[key].uin != loaded_) Fail("k" + std::to_string(key) + " sent while account " + loaded_ + " is loaded");
    if (!handed_.insert({key, time}).second)
      Fail("k" + std::to_string(key) + " handed over twice at " + FormatTimeText(time));
    if (depth_ >= 2 || !Chance(35)) return;
    ++depth_;
    for (int n = 1 + Random(3); n > 0 && error_.empty(); --n) Inner();
    --depth_;
  }

  // Something the page does from inside its "cefMassSend".
  void Inner() {
    switch (Random(8)) {
      case 0:
      case 1:
        Edit();
        break;
      case 2:
        Add();
        break;
      case 3:
        Delete();
        break;
      case 4:
        Trace("  inner tick");
        Tick();
        break;
      case 5:
        Load(loaded_);
        break;
      case 6:
        Load(kAccounts[0] == loaded_ ? kAccounts[1] : kAccounts[0]);
        break;
      default: {
        const std::string back = loaded_;
        Load(kAccounts[0] == loaded_ ? kAccounts[1] : kAccounts[0]);
        Load(back);
      }
    }
  }

  void Step() {
    const int pick = Random(100);
    if (pick < 72) {
      now_ += 2;
    } else if (pick < 76) {
      now_ += 3 + Random(7);  // a late tick
    } else if (pick < 82) {
      now_ = PoolTime() - Random(40);  // the clock set back or forward
      Trace("clock set");
    } else if (pick < 87) {
      Add();
      return;
    } else if (pick < 93) {
      Edit();
      return;
    } else if (pick < 95) {
      Delete();
      return;
    } else if (pick < 97) {
      Load(kAccounts[0] == loaded_ ? kAccounts[1] : kAccounts[0]);
      return;
    } else if (pick < 98) {
      Trace("page reloads");
      ReleasePage();
      cef::testing::CreateContext(wechat_);
      cef::testing::PumpUntilIdle();
      page_up_ = false;
      return;
    } else {
      if (!page_up_) {
        Trace("page registers");
        RegisterRecorders();
        page_up_ = true;
      }
      return;
    }
    SetNow(now_);
    TopTick();
  }

  std::mt19937_64 rng_;
  int64_t now_ = 0;
  int64_t last_tick_ = 0;
  std::string loaded_;
  bool page_up_ = true;
  int depth_ = 0;
  bool switched_ = false;   // another account loaded during this tick
  std::set<size_t> touched_; // tasks edited or deleted during this tick
  std::vector<ModelTask> tasks_;
  std::set<std::pair<size_t, int64_t>> handed_;  // (task, due time) handed over
  std::vector<std::string> trace_;
  std::string error_;
};

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// No occurrence (task and due time) goes twice; an occurrence the running
// clock passes with the page there goes, and a one-off then leaves the file.
TEST(TaskSchedulerRandomTest, NoOccurrenceGoesTwiceAndNonePassedIsLost) {
  const uint64_t start = EnvNumber("ZEL_RANDOM_SEED_START", 1);
  const uint64_t count = EnvNumber("ZEL_RANDOM_SEEDS", 200);
  // Every save syncs the task file: the runs keep their folders in memory
  // where the machine has such a folder.
  std::optional<win32::testing::EnvScope> in_memory;
  struct stat shm {};
  if (!std::getenv("TMPDIR") && ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode))
    in_memory.emplace("TMPDIR", "/dev/shm");
  int failures = 0;
  FLAGS_minloglevel = google::GLOG_ERROR;
  for (uint64_t seed = start; seed < start + count && failures < 5; ++seed) {
    auto run = std::make_unique<RandomRun>(seed);
    run->SetUp();
    const std::string error = run->Run();
    if (!error.empty()) {
      ++failures;
      FLAGS_minloglevel = google::GLOG_INFO;
      ADD_FAILURE() << "seed " << seed << " (again: ZEL_RANDOM_SEED_START=" << seed << " ZEL_RANDOM_SEEDS=1): " << error;
      FLAGS_minloglevel = google::GLOG_ERROR;
    }
  }
  FLAGS_minloglevel = google::GLOG_INFO;
}

}  // namespace
