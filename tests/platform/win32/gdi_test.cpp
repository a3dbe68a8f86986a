// Device contexts are counted until released; text widths follow the glyph
// metric; PtInRect keeps the right and bottom edges outside.
#include "win32/testing/gdi_driver.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

// Clears the GDI driver's state before WindowTest's teardown, so open contexts or a glyph metric
// from one test do not reach the next.
class GdiTest : public WindowTest {
 protected:
  void TearDown() override {
    win32::testing::ResetGdi();
    WindowTest::TearDown();
  }
  // size starts at -1, so a call that fails without writing it shows as -1. Only the width is
  // returned.
  static LONG Width(HDC dc, const wchar_t* text, int count) {
    SIZE size = {-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text, count, &size));
    return size.cx;
  }
};

TEST_F(GdiTest, ContextsAreCountedUntilReleasedByTheirWindow) {
  HWND window = Make();
  HDC first = GetDC(window);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(first, screen);
  EXPECT_EQ(win32::testing::OpenDCCount(), 2);
  // Releasing with a window other than the one GetDC took the context from returns 0 and releases
  // nothing. The right window then releases it and gets 1.
  EXPECT_EQ(ReleaseDC(nullptr, first), 0) << "not the screen's";
  EXPECT_EQ(ReleaseDC(window, first), 1);
  EXPECT_EQ(ReleaseDC(window, first), 0) << "released already";
  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32W(first, L"x", 1, &size)) << "a released context measures nothing";
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(win32::testing::OpenDCCount(), 0);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4321)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(GdiTest, TheDefaultMetricGoesByCharacterClassAndTestsSetTheirOwn) {
  HDC dc = GetDC(nullptr);
  struct Case {
    const wchar_t* text;
    int count;
    LONG width;
  };
  // The default widths are 7 per ASCII letter, 14 per CJK or other non-ASCII character, and
  // nothing for a tab. So "abc" is 21, two of its letters are 14, and "a\tb" is 14. Only the first
  // count characters are measured.
  const Case cases[] = {
      {L"", 0, 0}, {L"abc", 3, 21}, {L"abc", 2, 14}, {L"消息", 2, 28}, {L"a\tb", 3, 14}, {L"é", 1, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of the text");
    EXPECT_EQ(Width(dc, c.text, c.count), c.width);
  }
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"a", 1, &size));
  EXPECT_EQ(size.cy, 16);
  EXPECT_FALSE(GetTextExtentPoint32W(dc, L"a", -1, &size));
  {
    // While this scope lives, every character is 10 wide, so four give 40. After it ends, the
    // default gives 14 + 14 + 7 + 7 = 42.
    win32::testing::GlyphMetricScope ten(10);
    EXPECT_EQ(Width(dc, L"消息ab", 4), 40);
  }
  EXPECT_EQ(Width(dc, L"消息ab", 4), 42) << "the default again";
  ReleaseDC(nullptr, dc);
}

TEST_F(GdiTest, PtInRectHoldsTheLeftAndTopEdgesOnly) {
  const RECT r{10, 20, 30, 40};
  struct Case {
    POINT p;
    BOOL inside;
  };
  // The rectangle covers x 10..29 and y 20..39. The left and top edges are inside; x 30 and y 40
  // are outside.
  const Case cases[] = {{{10, 20}, TRUE}, {{29, 39}, TRUE}, {{30, 25}, FALSE}, {{15, 40}, FALSE}, {{9, 25}, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(PtInRect(&r, c.p), c.inside);
  }
}

}  // namespace
}  // namespace win32_test
