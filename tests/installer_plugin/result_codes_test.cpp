// Result codes of finding and ending programs by name, with the platform's
// failures played by the stand-in's hooks.
#include <functional>

#include "plugin_fixture.h"
#include "win32/testing/call_record_driver.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/process_driver.h"
#include "win32/testing/system_driver.h"

namespace plugin_test {
namespace {

// Builds an OS identity with only the major version and platform id set; the cases pair these two
// values with the expected code, so major 4 with platform id 2 gives 604.
win32::OsIdentity Os(DWORD major, DWORD platform_id) {
  win32::OsIdentity os;
  os.major = major;
  os.platform_id = platform_id;
  return os;
}

TEST_F(PluginTest, FindingAClientGivesTheCodeOfEachPlatformState) {
  ChildProcess* client = StartCopy("install/1.0.0.1/Client");
  ASSERT_NE(client, nullptr);
  using Scopes = std::vector<std::shared_ptr<void>>;
  struct Case {
    const char* what;
    // Scopes are held as shared_ptr<void> so that scopes of different types fit one vector; a
    // state lasts only as long as that vector.
    std::function<Scopes()> state;
    int code;
  };
  using win32::testing::HiddenExportScope;
  using win32::testing::HiddenModuleScope;
  using win32::testing::MinimumProcessBufferScope;
  using win32::testing::OsIdentityScope;
  // 0 is the code of a successful find. The 1 MiB list also gives 0, since the buffer keeps
  // doubling until the list fits, while a minimum size of 0xFFFFFFFF gives 608.
  const Case cases[] = {
      {"as it is", [] { return Scopes{}; }, 0},
      {"unknown Windows", [] { return Scopes{std::make_shared<OsIdentityScope>(Os(4, 2))}; }, 604},
      {"platform id 0", [] { return Scopes{std::make_shared<OsIdentityScope>(Os(10, 0))}; }, 605},
      {"no NTDLL.DLL", [] { return Scopes{std::make_shared<HiddenModuleScope>(L"ntdll")}; }, 606},
      {"no NtQuerySystemInformation",
       [] { return Scopes{std::make_shared<HiddenExportScope>(L"ntdll", "NtQuerySystemInformation")}; }, 607},
      {"a list larger than any buffer", [] { return Scopes{std::make_shared<MinimumProcessBufferScope>(0xFFFFFFFF)}; }, 608},
      {"a list of 1 MiB: the buffer doubles", [] { return Scopes{std::make_shared<MinimumProcessBufferScope>(1 << 20)}; }, 0},
      {"platform id 1: Toolhelp, NTDLL.DLL unused",
       [] { return Scopes{std::make_shared<OsIdentityScope>(Os(10, 1)), std::make_shared<HiddenModuleScope>(L"ntdll")}; },
       0},
      {"platform id 1 without KERNEL32.DLL",
       [] {
         // Under platform id 1, hiding KERNEL32.DLL gives 603, while hiding NTDLL.DLL there still
         // gives 0.
         return Scopes{std::make_shared<OsIdentityScope>(Os(10, 1)), std::make_shared<HiddenModuleScope>(L"kernel32")};
       },
       603},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Destroyed at the end of each pass, so one case's state never carries into the next.
    const Scopes state = c.state();
    EXPECT_EQ(Call("FindZelProcess"), c.code);
  }
  // Checked once for all cases: finding, whatever its code, must leave the client running.
  EXPECT_FALSE(client->Ended());
}

// Members are built before each test body and destroyed after it, so the clock and sleep scopes
// cover every export call in these tests.
class EndingTest : public PluginTest {
 protected:
  win32::testing::ManualClockScope clock;
  win32::testing::SleepMovesClockScope sleeps;
};

TEST_F(EndingTest, EveryRefusedEndGives601) {
  ChildProcess* a = StartCopy("install/1.0.0.1/Client");
  ChildProcess* b = StartCopy("install/1.0.0.1/Client");
  ASSERT_TRUE(a && b);
  // Both clients refuse PROCESS_TERMINATE, and with none ended the code is 601, unlike the 602 of
  // the next test where one was ended first.
  win32::testing::RefusedProcessScope refuse_a(static_cast<DWORD>(a->pid()), PROCESS_TERMINATE);
  win32::testing::RefusedProcessScope refuse_b(static_cast<DWORD>(b->pid()), PROCESS_TERMINATE);
  EXPECT_EQ(Call("KillZelProcess"), 601);
  EXPECT_FALSE(a->Ended());
  EXPECT_FALSE(b->Ended());
}

TEST_F(EndingTest, ARefusalAfterOneWasEndedGives602) {
  ChildProcess* a = StartCopy("install/1.0.0.1/Client");
  ChildProcess* b = StartCopy("install/1.0.0.1/Client");
  ASSERT_TRUE(a && b);
  ChildProcess* later = a->pid() > b->pid() ? a : b;  // the walk goes in process-id order
  ChildProcess* earlier = later == a ? b : a;
  // Only the client with the higher process id refuses, so the lower one is ended before the walk
  // reaches the refusal, which makes the code 602.
  win32::testing::RefusedProcessScope refuse(static_cast<DWORD>(later->pid()), PROCESS_TERMINATE);
  EXPECT_EQ(Call("KillZelProcess"), 602);
  // Waiting on the earlier client gives 128 + 9, the end code the test expects from a client that
  // was ended.
  EXPECT_EQ(earlier->Wait(), 128 + 9);
  EXPECT_FALSE(later->Ended());
}

TEST_F(EndingTest, AClientThatSurvivesItsEndGivesMinusOne) {
  ChildProcess* client = StartCopy("install/1.0.0.1/Client");
  ASSERT_NE(client, nullptr);
  // Ending this client has no effect, so it keeps running and the export returns -1.
  win32::testing::TerminateWithoutEffectScope survives(static_cast<DWORD>(client->pid()));
  // Made after the scopes above, so the record holds only calls made during KillZelProcess.
  win32::testing::CallRecordScope record;
  EXPECT_EQ(Call("KillZelProcess"), -1);
  EXPECT_FALSE(client->Ended());
  const auto calls = record.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().kind, win32::testing::CallKind::kSleep) << "the pause before the last check";
  // The last recorded call must be a 1000 ms sleep, so -1 comes right after that pause.
  EXPECT_EQ(calls.back().ms, 1000u);
}

TEST_F(EndingTest, ALauncherThatWillNotEndStopsBeforeTheClient) {
  ChildProcess* launcher = StartCopy("install/ZELClient");
  ChildProcess* client = StartCopy("install/1.0.0.1/Client");
  ASSERT_TRUE(launcher && client);
  // Only the launcher refuses; 601 with the client still running shows the export returns before
  // it reaches the client.
  win32::testing::RefusedProcessScope refuse(static_cast<DWORD>(launcher->pid()), PROCESS_TERMINATE);
  EXPECT_EQ(Call("KillZelProcess"), 601);
  EXPECT_FALSE(client->Ended()) << "no pass for the client";
}

}  // namespace
}  // namespace plugin_test
