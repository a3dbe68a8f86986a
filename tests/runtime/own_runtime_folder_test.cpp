// Every test runs in a runtime folder of its own (cmake/own_runtime.sh): made
// fresh for it and private to the user, so that programs of another test run
// never see its windows, nor it theirs. Each case leaves a window published
// there, which the other case would find if the folder were shared.
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class OwnRuntimeFolderTest : public ::testing::TestWithParam<int> {};

TEST_P(OwnRuntimeFolderTest, IsFreshPrivateAndHoldsOnlyThisTestsWindows) {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(folder && folder[0] == '/') << "no runtime folder of its own";
  struct stat st = {};
  ASSERT_EQ(0, ::lstat(folder, &st)) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(::getuid(), st.st_uid);
  EXPECT_EQ(0700u, st.st_mode & 07777u);
  std::string found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) found += " " + entry.path().filename().string();
  EXPECT_EQ("", found) << "in " << folder;

  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = PlainProc;
  window_class.lpszClassName = L"OwnRuntimeFolderTestWindow";
  RegisterClassExW(&window_class);  // fails harmlessly once registered
  ASSERT_NE(nullptr, CreateWindowExW(0, window_class.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr));
  EXPECT_FALSE(fs::is_empty(fs::path(folder) / "win32-windows"));
}

INSTANTIATE_TEST_SUITE_P(TwoTests, OwnRuntimeFolderTest, ::testing::Values(1, 2));

}  // namespace
