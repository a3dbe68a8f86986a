// What a text control shows: markup tags are hidden, new lines split the
// text, images and links are asked for, the four escapes show their
// character; without markup the text shows as it is.
#include "skinned_window.h"

namespace duilib_test {
namespace {

using Lines = std::vector<std::wstring>;

TEST_F(DuiLibTest, AMarkupTextShowsItsVisibleCharactersOnly) {
  struct Case {
    const wchar_t* text;
    Lines lines;
    Lines images;
    Lines links;
  };
  const Case cases[] = {
      {L"plain", {L"plain"}, {}, {}},
      {L"one{n}{y 18}two", {L"one", L"two"}, {}, {}},
      {L"a{p}b<n>c", {L"a", L"b", L"c"}, {}, {}},
      {L"{b}bold{/b} <i>it</i> {c #FF0000}red{/c}{f 2}x{/f}", {L"bold it redx"}, {}, {}},
      {L"see {i /etc/passwd} and {i}", {L"see  and "}, {L"/etc/passwd"}, {}},
      {L"{a http://x}y{/a}<a>z</a>", {L"yz"}, {}, {L"http://x", L""}},
      {L"<{>x<}> {<}b{>}", {L"{x} <b>"}, {}, {}},
      {L"open { never closed", {L"open "}, {}, {}},
      {L"mixed {b> closers", {L"mixed  closers"}, {}, {}},
      {L"", {L""}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::string(c.text, c.text + wcslen(c.text)).c_str());
    CTextUI text;
    text.SetShowHtml(true);
    text.SetText(c.text);
    const DuiLib::testing::ShownText shown = DuiLib::testing::Shown(&text);
    EXPECT_EQ(shown.lines, c.lines);
    EXPECT_EQ(shown.images, c.images);
    EXPECT_EQ(shown.links, c.links);
  }
}

TEST_F(DuiLibTest, WithoutMarkupTheTextShowsAsItIs) {
  WindowPtr window = Open(LR"(<Window><VerticalLayout>
      <Label name="plain" text="{b}x{/b}" /><Label name="html" showhtml="true" text="{b}x{/b}" />
      </VerticalLayout></Window>)");
  const auto plain = DuiLib::testing::Shown(window->Find(L"plain"));
  EXPECT_EQ(plain.lines, Lines{L"{b}x{/b}"});
  EXPECT_TRUE(plain.images.empty());
  EXPECT_EQ(DuiLib::testing::Shown(window->Find(L"html")).lines, Lines{L"x"});
}

}  // namespace
}  // namespace duilib_test
