// Message boxes are recorded and answered at once: the driver's queued
// answer, else the box's first button; an owner must be a window.
#include "win32/testing/message_box_driver.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

class MessageBoxTest : public WindowTest {
 protected:
  void TearDown() override {
    // Resets the message-box driver before the base window teardown, so boxes and queued answers
    // from one test cannot reach the next.
    win32::testing::ResetMessageBoxes();
    WindowTest::TearDown();
  }
};

TEST_F(MessageBoxTest, BoxesAreRecordedAndAnswered) {
  HWND owner = Make();
  // Only the first box takes this queued IDNO. Each later case gets its box's first button: MB_OK
  // with a warning icon gives IDOK, MB_YESNOCANCEL gives IDYES, MB_RETRYCANCEL gives IDRETRY and
  // MB_OKCANCEL gives IDOK.
  win32::testing::AnswerNextMessageBox(IDNO);
  struct Case {
    const char* name;
    HWND owner;
    const wchar_t* caption;
    UINT type;
    int answer;
    std::wstring recorded_caption;
  };
  // A null caption is recorded as "Error", which the last case expects.
  const Case cases[] = {
      {"queued answer", owner, L"c1", MB_YESNO, IDNO, L"c1"},
      {"OK box without owner", nullptr, L"c2", MB_OK | MB_ICONWARNING, IDOK, L"c2"},
      {"yes/no box", owner, L"c3", MB_YESNOCANCEL, IDYES, L"c3"},
      {"retry box", owner, L"c4", MB_RETRYCANCEL, IDRETRY, L"c4"},
      {"no caption", nullptr, nullptr, MB_OKCANCEL, IDOK, L"Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageBoxW(c.owner, L"text", c.caption, c.type), c.answer);
    const auto log = win32::testing::MessageBoxLog();
    // Asserted so that back() is never called on an empty log.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().owner, c.owner);
    EXPECT_EQ(log.back().text, L"text");
    EXPECT_EQ(log.back().caption, c.recorded_caption);
    EXPECT_EQ(log.back().type, c.type);
  }
  SetLastError(0);
  // 0x1234 is not a live window, so the box fails with 0 and is not logged, which leaves the five
  // boxes from the cases.
  EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(0x1234), L"t", L"c", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(win32::testing::MessageBoxLog().size(), 5u) << "a failed box shows nothing";
}

}  // namespace
}  // namespace win32_test
