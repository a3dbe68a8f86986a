// The built client in a temporary home, started from a version folder of the
// install folder: it takes the update-done message and quits in order on the
// close request.
#include <thread>

#include "plugin_fixture.h"
#include "win32/testing/call_record_driver.h"

namespace plugin_test {
namespace {

using win32::testing::CallKind;
using win32::testing::RecordedCall;

class ClientTest : public PluginTest {
 protected:
  ClientTest()
      : home_("HOME", dir.MakeDir("home").c_str()),
        data_("XDG_DATA_HOME", dir.MakeDir("home/data").c_str()),
        config_("XDG_CONFIG_HOME", dir.MakeDir("home/config").c_str()) {}

  // The client's main frame, once it has one (waits on the real clock, at most 30 s).
  HWND WaitForFrame(pid_t pid) {
    for (int i = 0; i < 1500; ++i) {
      std::pair<DWORD, HWND> found{static_cast<DWORD>(pid), nullptr};
      EnumWindows(
          [](HWND hwnd, LPARAM l) {
            auto* f = reinterpret_cast<std::pair<DWORD, HWND>*>(l);
            wchar_t name[32] = {};
            DWORD owner = 0;
            GetClassNameW(hwnd, name, 32);
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner != f->first || std::wstring(name) != L"KSMainFrameClass") return TRUE;
            f->second = hwnd;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&found));
      if (found.second) return found.second;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
  }

  static std::vector<RecordedCall> PostsOf(const std::vector<RecordedCall>& calls, UINT message) {
    std::vector<RecordedCall> posts;
    for (const RecordedCall& c : calls) {
      if (c.kind == CallKind::kPost && c.message == message) posts.push_back(c);
    }
    return posts;
  }

 private:
  win32::testing::EnvScope home_;
  win32::testing::EnvScope data_;
  win32::testing::EnvScope config_;
};

TEST_F(ClientTest, TheClientTakesTheUpdateMessageAndQuitsInOrderOnTheFirstCloseRequest) {
  const std::string path = dir.Path("install/1.0.0.1/Client");
  fs::copy_file(ZEL_CLIENT_PATH, path);
  ChildProcess client(path, {});
  ASSERT_TRUE(client.started());
  const HWND frame = WaitForFrame(client.pid());
  ASSERT_NE(frame, nullptr);

  win32::testing::CallRecordScope record;
  EXPECT_EQ(Call("PostZelUpdateDoneMessage"), 0);
  auto posts = PostsOf(record.Calls(), 2999);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].hwnd, frame);

  {
    // The pause after the close request lasts until the client has ended
    // (at most 30 s), however long a loaded machine makes it take.
    win32::testing::SleepHookScope pause([&client](DWORD) {
      for (int i = 0; i < 3000 && !client.Ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_EQ(Call("KillZelProcess"), 603);
  }
  posts = PostsOf(record.Calls(), 1999);
  ASSERT_EQ(posts.size(), 1u) << "the frame was gone after the first request";
  EXPECT_EQ(posts[0].hwnd, frame);
  EXPECT_EQ(client.Wait(), 0) << "the client quit by itself";
}

}  // namespace
}  // namespace plugin_test
