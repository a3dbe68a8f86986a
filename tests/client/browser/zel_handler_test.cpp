// The workbench's client handler: the main frame's load end and every
// loading-state change reach the workbench window.
#include "browser/zel_handler.h"

#include "workbench_fixture.h"

namespace workbench_test {
namespace {

class ZelHandlerTest : public WorkbenchTest {
 public:
  // Pumps pending tasks first so that forwarded calls already posted land in the delegate, then
  // swaps the list out; each call returns only what arrived since the previous one and leaves the
  // delegate's list empty.
  std::vector<std::string> Calls() {
    cef::testing::PumpUntilIdle();
    std::vector<std::string> calls;
    calls.swap(delegate_.calls);
    return calls;
  }
};

TEST_F(ZelHandlerTest, OnlyTheMainFramesLoadEndIsForwardedWithItsStatus) {
  const int64 sub = cef::testing::CreateFrame(workbench_, GetServiceBaseUrl() + "workbench/frame.html");
  // Drops the calls that creating the sub-frame caused, so the emptiness check below sees only the
  // sub-frame's load end.
  Calls();
  cef::testing::EndLoad(workbench_, 200, sub);
  EXPECT_TRUE(Calls().empty());
  cef::testing::EndLoad(workbench_, 404);
  EXPECT_EQ((std::vector<std::string>{"OnMainFrameLoadEnd(workbench, main frame, 404)"}), Calls());
}

TEST_F(ZelHandlerTest, LoadingStatesAreForwardedUnchanged) {
  auto browser = cef::testing::BrowserSide(workbench_);
  // The three low bits cover all eight flag combinations; for example bits 5 (binary 101) gives
  // loading true, back false, forward true.
  for (int bits = 0; bits < 8; ++bits) {
    SCOPED_TRACE(bits);
    const bool loading = bits & 1, back = bits & 2, forward = bits & 4;
    handler_->OnLoadingStateChange(browser, loading, back, forward);
    const auto text = [](bool b) { return b ? "true" : "false"; };
    EXPECT_EQ((std::vector<std::string>{std::string("OnLoadingStateChange(workbench, ") + text(loading) + ", " +
                                        text(back) + ", " + text(forward) + ")"}),
              Calls());
  }
}

// What the browser reports while it navigates, in order.
TEST_F(ZelHandlerTest, ANavigationReportsLoadingThenTheLoadEnd) {
  // Clears earlier calls so that only the navigation's reports are compared.
  Calls();
  cef::testing::Navigate(workbench_, GetServiceBaseUrl() + "workbench/#/next");
  // Pumping before the load end lets the loading-start change arrive first, which fixes the order
  // checked below.
  cef::testing::PumpUntilIdle();
  cef::testing::EndLoad(workbench_, 200);
  EXPECT_EQ((std::vector<std::string>{"OnLoadingStateChange(workbench, true, true, false)",
                                      "OnMainFrameLoadEnd(workbench, main frame, 200)",
                                      "OnLoadingStateChange(workbench, false, true, false)"}),
            Calls());
}

}  // namespace
}  // namespace workbench_test
