// Mutexes: names shared by the user's processes, ownership by threads.
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "win32/testing/child_process.h"
#include "win32/testing/sync_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

using win32::testing::ChildProcess;

// Names unique to this test process, so that parallel runs do not meet.
std::string UniqueName(const std::string& base) { return base + "{" + std::to_string(getpid()) + "}"; }
// Widens byte by byte, which is right only for ASCII.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// What a wait from another thread of this process gives.
DWORD WaitOnOtherThread(HANDLE mutex, DWORD ms, bool release = false) {
  DWORD result = WAIT_FAILED;
  // The thread is joined before returning, so result is read after it is written. Waiting from a
  // different thread shows whether the mutex is free for a non-owner.
  std::thread([&] {
    result = WaitForSingleObject(mutex, ms);
    if (release && result == WAIT_OBJECT_0) ReleaseMutex(mutex);
  }).join();
  return result;
}

TEST(MutexTest, ANameExistsWhileAHandleOnItIsOpen) {
  const std::wstring name = Wide(UniqueName("ZEL-test-name"));
  // Preset so that reading ERROR_SUCCESS proves the create cleared it.
  SetLastError(1234);
  HANDLE first = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  // Each create on an existing name returns a new handle to the same mutex.
  EXPECT_NE(second, first);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A name that differs by one character is a separate, new mutex.
  HANDLE other_case = CreateMutexW(nullptr, FALSE, (name + L"x").c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(first));
  HANDLE third = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));  // the second handle keeps it
  // The second and third handles still refer to the name.
  EXPECT_EQ(win32::testing::MutexHandleCount(name), 2);
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_TRUE(CloseHandle(third));
  EXPECT_EQ(win32::testing::MutexHandleCount(name), 0);
  // Once no handle remains, the name is created anew.
  HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
  CloseHandle(other_case);
  // Unnamed mutexes never exist before.
  HANDLE a = CreateMutexW(nullptr, FALSE, nullptr);
  // An empty name behaves as no name.
  HANDLE b = CreateMutexW(nullptr, FALSE, L"");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(a);
  CloseHandle(b);
}

TEST(MutexTest, AThreadOwnsItRecursivelyUntilItReleasesAsOften) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    const std::wstring name = Wide(UniqueName("ZEL-test-owner"));
    HANDLE mutex = CreateMutexW(nullptr, TRUE, named ? name.c_str() : nullptr);
    ASSERT_NE(mutex, nullptr);
    // The owner may wait again, which raises its count to two.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // recursive
    EXPECT_EQ(WaitOnOtherThread(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitOnOtherThread(mutex, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread([&] {
      SetLastError(0);
      EXPECT_FALSE(ReleaseMutex(mutex));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    }).join();
    // One of the two acquisitions is released.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitOnOtherThread(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still owned once
    EXPECT_TRUE(ReleaseMutex(mutex));
    // Both are released, so a third release fails.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // Now free, the other thread acquires it and releases it before the next step.
    EXPECT_EQ(WaitOnOtherThread(mutex, 0, true), static_cast<DWORD>(WAIT_OBJECT_0));
    // Another handle on an existing name: the initial ownership is not taken.
    HANDLE second = CreateMutexW(nullptr, TRUE, named ? name.c_str() : nullptr);
    if (named) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
      // The second handle opens the existing mutex without taking ownership, so releasing through
      // it fails.
      EXPECT_FALSE(ReleaseMutex(second));
    }
    CloseHandle(second);
    CloseHandle(mutex);
  }
}

TEST(MutexTest, AWaitingThreadGetsItWhenTheOwnerReleases) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, Wide(UniqueName("ZEL-test-handover")).c_str());
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] {
    // Blocks until the main thread releases at creation ownership, and releases what it gets
    // before ending.
    result = WaitForSingleObject(mutex, 10000);
    ReleaseMutex(mutex);
  });
  EXPECT_TRUE(ReleaseMutex(mutex));
  waiter.join();
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(mutex);
}

class MutexProcessTest : public ::testing::Test {
 protected:
  // Starts the helper program with the fixture's name, adding "own" when asked. The helper's first
  // line reports whether it created the name.
  std::unique_ptr<ChildProcess> Holder(bool own) {
    std::vector<std::string> arguments = {name_};
    if (own) arguments.push_back("own");
    auto holder = std::make_unique<ChildProcess>(WIN32_MUTEX_HOLDER, arguments);
    EXPECT_TRUE(holder->started());
    return holder;
  }
  // Sends one command and returns the single reply line.
  std::string Ask(ChildProcess& holder, const std::string& command) {
    holder.Send(command);
    return holder.ReadLine();
  }

  const std::string name_ = UniqueName("ZEL-test-process");
  const std::wstring wname_ = Wide(name_);
};

TEST_F(MutexProcessTest, TheNameIsSharedWithAnotherProcessWhileItHoldsIt) {
  auto holder = Holder(false);
  ASSERT_EQ(holder->ReadLine(), "created");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, wname_.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(mutex);
  // Once the holder closes its only handle, the name is free and this process creates it again.
  EXPECT_EQ(Ask(*holder, "close"), "closed");
  mutex = CreateMutexW(nullptr, FALSE, wname_.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // Now this process made it; the next process finds it, also after the first ended.
  auto second = Holder(false);
  EXPECT_EQ(second->ReadLine(), "exists");
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_EQ(holder->Wait(), 0);
  // Both children have ended, so closing this last handle frees the name for the third.
  CloseHandle(mutex);
  auto third = Holder(false);
  EXPECT_EQ(third->ReadLine(), "created");
}

TEST_F(MutexProcessTest, OwnershipIsSharedAndADeadOwnerReleasesIt) {
  auto holder = Holder(true);
  ASSERT_EQ(holder->ReadLine(), "created");
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wname_.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The holder created it owned, so this process's TRUE did not take it, and waits time out.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(mutex, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ReleaseMutex(mutex));

  EXPECT_EQ(Ask(*holder, "release"), "released");
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(Ask(*holder, "wait 30"), "timeout");
  // Sent before the release so the holder is already blocked, and the release hands the mutex
  // straight to it.
  holder->Send("wait 10000");
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(holder->ReadLine(), "owned");
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  holder->Send("exit");  // ends while it owns the mutex
  // The holder exits while owning the mutex, and this wait then returns WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

// Lock files lie in $XDG_RUNTIME_DIR/win32-mutexes, else in /tmp/win32-mutexes-<uid>.
class MutexFolderTest : public ::testing::Test {
 protected:
  MutexFolderTest() {
    // Saves the variable so that the destructor can restore it.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) saved_ = runtime, had_ = true;
  }
  ~MutexFolderTest() override {
    if (had_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  // Tells an unset variable apart from one that was set to an empty value.
  bool had_ = false;
  std::string saved_;
  win32::testing::TempDir dir_;
};

TEST_F(MutexFolderTest, LockFilesLieInTheUsersRuntimeFolder) {
  const std::string name = UniqueName("ZEL-test-folder\\a/b");
  // In the file name, the backslash becomes %5C and the slash becomes %2F.
  const std::string file = UniqueName("ZEL-test-folder%5Ca%2Fb");
  setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("win32-mutexes/" + file)));
  CloseHandle(mutex);

  unsetenv("XDG_RUNTIME_DIR");
  const std::string fallback = "/tmp/win32-mutexes-" + std::to_string(getuid());
  mutex = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(std::filesystem::exists(fallback + "/" + file));
  struct stat st;
  ASSERT_EQ(stat(fallback.c_str(), &st), 0);
  // The fallback folder is readable, writable and enterable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CloseHandle(mutex);
  // Removed because the fallback folder lies in shared /tmp, outside the temporary directory.
  std::filesystem::remove(fallback + "/" + file);
}

TEST_F(MutexFolderTest, AFolderThatIsNotTheUsersOwnIsRefused) {
  dir_.MakeDir("elsewhere");
  // Making win32-mutexes a symlink to another folder makes creation fail with ERROR_ACCESS_DENIED.
  std::filesystem::create_directory_symlink(dir_.Path("elsewhere"), dir_.Path("win32-mutexes"));
  setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, Wide(UniqueName("ZEL-test-refused")).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
