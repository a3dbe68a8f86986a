// Skins become controls: tags, attributes, window settings, fonts, names
// found without regard to case, and the box layouts.
#include "skinned_window.h"

#include <string>
#include <type_traits>
#include <utility>

// UIlib.h brings in windowsx.h, whose function-like macros break headers
// that declare members of those names after it (CefDOMNode::GetNextSibling).
#if !defined(GetNextSibling) || !defined(GetFirstChild) || !defined(IsMaximized)
#error "UIlib.h includes windowsx.h"
#endif

namespace duilib_test {
namespace {

// CDuiString is DuiLib's own class, not a standard string.
template <class T, class = void>
struct HasCStr : std::false_type {};
// Chosen only when c_str() on a const T is well formed; otherwise void_t fails and the false
// primary applies.
template <class T>
struct HasCStr<T, std::void_t<decltype(std::declval<const T&>().c_str())>> : std::true_type {};
static_assert(!HasCStr<CDuiString>::value, "no c_str(): GetData() or the LPCTSTR conversion");
static_assert(!std::is_constructible_v<CDuiString, std::wstring>, "made from texts, not standard strings");
// These pin CDuiString's own interface: data through GetData or the LPCTSTR conversion, an int
// length, and += returning a const reference.
static_assert(std::is_same_v<decltype(std::declval<const CDuiString&>().GetData()), LPCTSTR>);
static_assert(std::is_same_v<decltype(std::declval<const CDuiString&>().GetLength()), int>);
static_assert(std::is_same_v<decltype(std::declval<const CDuiString&>().IsEmpty()), bool>);
static_assert(std::is_convertible_v<const CDuiString&, LPCTSTR>);
static_assert(std::is_same_v<decltype(std::declval<const CDuiString&>() == L""), bool>);
static_assert(std::is_same_v<decltype(std::declval<CDuiString&>() += L""), const CDuiString&>);

const wchar_t kSkin[] = LR"(<?xml version="1.0" encoding="UTF-8"?>
<Window caption="0,0,0,40" sizebox="6,6,6,6" mininfo="300,200">
  <Font id="1" name="Sans" size="16" bold="true" />
  <VerticalLayout bkcolor="#FFF3F6F5">
    <HorizontalLayout name="Header" height="40" inset="5,0,5,0">
      <Label name="title" text="标题" width="100" font="1" align="center" textcolor="#FF333d49" />
      <Control />
      <Button name="ok" width="16" height="16" padding="10,12,0,12" enabled="false" />
      <Button name="hidden" width="16" visible="false" />
      <Control />
      <Button name="close" width="20" padding="0,10,10,10" />
    </HorizontalLayout>
    <VerticalLayout name="body" padding="1,0,1,1">
      <Custom name="custom" />
      <Unknown name="skipped"><Button name="inner" /></Unknown>
      <Text name="note" showhtml="true" height="30" />
    </VerticalLayout>
    <Label name="tip" float="true" pos="100,10,300,44" bkcolor="#77000000" visible="false" />
    <GifAnim name="spin" autoplay="false" float="true" pos="0,0,16,16" />
  </VerticalLayout>
</Window>)";

// Names match without regard to case, so "header", "TITLE" and "Body" find their controls. An
// unknown tag is skipped along with its children, and "custom" comes back as a plain control.
TEST_F(DuiLibTest, TagsBecomeControlsAndUnknownTagsGoToTheCallback) {
  auto window = Open(kSkin);
  ASSERT_TRUE(IsWindow(window->GetHWND()));
  EXPECT_EQ(window->init_calls, 1);
  struct Case {
    const wchar_t* name;
    const wchar_t* interface_name;  // null: no such control
  };
  const Case cases[] = {
      {L"header", L"HorizontalLayout"}, {L"TITLE", L"Label"},   {L"ok", L"Button"},
      {L"custom", L"Control"},          {L"skipped", nullptr},  {L"inner", nullptr},
      {L"note", L"Text"},               {L"spin", L"GifAnim"},  {L"Body", L"VerticalLayout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
    CControlUI* control = window->Find(c.name);
    if (!c.interface_name) {
      EXPECT_EQ(control, nullptr);
      continue;
    }
    ASSERT_NE(control, nullptr);
    EXPECT_NE(control->GetInterface(c.interface_name), nullptr);
  }
  // The lookup by window handle is also case-insensitive and returns the same control.
  EXPECT_EQ(DuiLib::testing::Find(window->GetHWND(), L"Note"), window->Find(L"note"));
}

TEST_F(DuiLibTest, AttributesSetTheControlsState) {
  auto window = Open(kSkin);
  auto* title = static_cast<CLabelUI*>(window->Find(L"title"));
  EXPECT_EQ(title->GetText(), L"标题");
  EXPECT_EQ(title->GetFont(), 1);
  EXPECT_EQ(title->GetTextColor(), 0xFF333D49u);
  // align="center" yields horizontal and vertical centring on a single line.
  EXPECT_EQ(title->GetTextStyle(), static_cast<UINT>(DT_CENTER | DT_VCENTER | DT_SINGLELINE));
  EXPECT_FALSE(window->Find(L"ok")->IsEnabled());
  EXPECT_FALSE(window->Find(L"hidden")->IsVisible());
  EXPECT_TRUE(static_cast<CTextUI*>(window->Find(L"note"))->IsShowHtml());
  EXPECT_FALSE(DuiLib::testing::IsPlaying(static_cast<CGifAnimUI*>(window->Find(L"spin"))));
  CControlUI* tip = window->Find(L"tip");
  EXPECT_TRUE(tip->IsFloat());
  EXPECT_EQ(tip->GetBkColor(), 0x77000000u);
  // SkinAttribute gives the raw attribute text from the skin, or null for an attribute the tag
  // does not carry.
  EXPECT_EQ(*DuiLib::testing::SkinAttribute(tip, L"pos"), L"100,10,300,44");
  EXPECT_EQ(DuiLib::testing::SkinAttribute(tip, L"text"), nullptr);

  CPaintManagerUI& manager = window->Manager();
  // Caption, size box, minimum size and the font table come from the Window element and its Font
  // child.
  EXPECT_EQ(manager.GetCaptionRect(), Rect(0, 0, 0, 40));
  EXPECT_EQ(manager.GetSizeBox(), Rect(6, 6, 6, 6));
  EXPECT_EQ(manager.GetMinInfo().cx, 300);
  EXPECT_EQ(manager.GetMinInfo().cy, 200);
  ASSERT_NE(manager.GetFontInfo(1), nullptr);
  EXPECT_EQ(manager.GetFontInfo(1)->sFontName, L"Sans");
  EXPECT_TRUE(manager.GetFontInfo(1)->bBold);
}

// The header's 400 width less inset 5 each side leaves 390. Fixed widths are title 100, "ok" 16
// plus 10 left padding = 26, and "close" 20 plus 10 right padding = 30. The two shared controls
// split 234 into 117 each. So "ok" starts at 5 + 100 + 117 + 10 = 232 and "close" at 248 + 117 =
// 365. In the body, padding 1 trims the sides and bottom to 1..399 and 40..299, "note" takes its
// fixed 30 at the bottom, and "custom" fills the rest.
TEST_F(DuiLibTest, LayoutsPlaceFixedThenSharedSizesWithPadding) {
  auto window = Open(kSkin, 400, 300);
  struct Case {
    const wchar_t* name;
    RECT pos;
  };
  // Hidden controls ("tip") are not placed.
  // Header: inset 5, title 100, two shared controls of (390 - 100 - 26 - 30) / 2 = 117.
  const Case cases[] = {
      {L"header", Rect(0, 0, 400, 40)},      {L"title", Rect(5, 0, 105, 40)},
      {L"ok", Rect(232, 12, 248, 28)},       {L"close", Rect(365, 10, 385, 30)},
      {L"body", Rect(1, 40, 399, 299)},      {L"custom", Rect(1, 40, 399, 269)},
      {L"note", Rect(1, 269, 399, 299)},     {L"spin", Rect(0, 0, 16, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
    EXPECT_EQ(window->Find(c.name)->GetPos(), c.pos);
  }
}

TEST_F(DuiLibTest, ResizingOrShowingAControlLaysTheWindowOutAgain) {
  auto window = Open(kSkin, 400, 300);
  MoveWindow(window->GetHWND(), 0, 0, 600, 400, FALSE);
  // At width 600 the shared controls get (590 - 100 - 26 - 30) / 2 = 217, so "close" starts at 5 +
  // 100 + 217 + 26 + 217 = 565.
  EXPECT_EQ(window->Find(L"close")->GetPos(), Rect(565, 10, 585, 30));
  EXPECT_EQ(window->Find(L"note")->GetPos(), Rect(1, 369, 599, 399));
  window->Find(L"hidden")->SetVisible(true);
  EXPECT_EQ(window->Find(L"hidden")->GetPos().right - window->Find(L"hidden")->GetPos().left, 16);
  EXPECT_EQ(window->Find(L"close")->GetPos(), Rect(565, 10, 585, 30));
  // Showing "hidden" adds 16 fixed pixels, so each shared control shrinks to 209 and "ok" moves.
  // "close" keeps its place because the fixed sum and the shared space shift together.
  EXPECT_EQ(window->Find(L"ok")->GetPos().left, 10 + 5 + 100 + (590 - 100 - 26 - 16 - 30) / 2);
}

TEST_F(DuiLibTest, AFloatingControlKeepsThePlaceItWasGiven) {
  auto window = Open(kSkin, 400, 300);
  CControlUI* tip = window->Find(L"tip");
  tip->SetVisible(true);
  // A floating control keeps the position it was set to, and a later window resize does not
  // recompute it.
  tip->SetPos(Rect(60, 10, 340, 44));
  MoveWindow(window->GetHWND(), 0, 0, 500, 300, FALSE);
  EXPECT_EQ(tip->GetPos(), Rect(60, 10, 340, 44));
}

TEST_F(DuiLibTest, HidingAContainerHidesWhatItHolds) {
  auto window = Open(kSkin);
  CControlUI* body = window->Find(L"body");
  body->SetVisible(false);
  // A child reports itself invisible while any container above it is hidden, and visible again
  // once that container is shown.
  EXPECT_FALSE(window->Find(L"note")->IsVisible());
  body->SetVisible(true);
  EXPECT_TRUE(window->Find(L"note")->IsVisible());
}

TEST_F(DuiLibTest, ASkinThatCannotBeReadFailsTheWindow) {
  const wchar_t* skins[] = {
      L"<Window><VerticalLayout></Window>",                      // not well formed
      L"<Dialog><VerticalLayout /></Dialog>",                    // not a window
      L"<Window><Font id=\"1\" name=\"x\" size=\"9\" /></Window>",  // no control
      L"skins/main.xml",                                         // files are not modelled
  };
  // Every unreadable skin makes Create return null without a window. The final callback still runs
  // once and init never runs.
  for (const wchar_t* skin : skins) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(skin)));
    WindowPtr window(new SkinnedWindow(skin));
    EXPECT_EQ(window->Create(nullptr, L"Test", WS_OVERLAPPEDWINDOW, 0), nullptr);
    EXPECT_EQ(window->GetHWND(), nullptr);
    EXPECT_EQ(window->final_calls, 1);
    EXPECT_EQ(window->init_calls, 0);
  }
}

TEST_F(DuiLibTest, ResourceSkinsComeFromTheModuleSetWithSetInstance) {
  static const char kResourceSkin[] = "\xEF\xBB\xBF<Window size=\"320,240\"><Button name=\"only\" /></Window>";
  static const win32::ResourceEntry kEntries[] = {
      {L"XML", MAKEINTRESOURCEW(200), reinterpret_cast<const unsigned char*>(kResourceSkin),
       sizeof kResourceSkin - 1}};
  win32::RegisterResources(nullptr, kEntries, 1);
  // Resource skins load from the module set here. The skin name "200" selects the entry registered
  // under integer id 200 of type XML.
  CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  WindowPtr window(new SkinnedWindow(L"200", UILIB_RESOURCE));
  ASSERT_NE(window->Create(nullptr, L"Test", WS_OVERLAPPEDWINDOW, 0), nullptr);
  EXPECT_NE(window->Find(L"only"), nullptr);
  RECT rc;
  GetClientRect(window->GetHWND(), &rc);
  EXPECT_EQ(rc, Rect(0, 0, 320, 240)) << "the skin's size sizes the window";

  // Id 201 has no entry, so creation fails.
  SkinnedWindow missing(L"201", UILIB_RESOURCE);
  EXPECT_EQ(missing.Create(nullptr, L"Test", WS_OVERLAPPEDWINDOW, 0), nullptr);
  // Clears the instance so later tests do not read resources from this module.
  CPaintManagerUI::SetInstance(nullptr);
}

}  // namespace
}  // namespace duilib_test
