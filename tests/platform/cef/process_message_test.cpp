/*
 * Checks how process messages travel between the browser-side and render-side views of one browser
 * in the CEF test driver. Recorder is mixed into a CefClient, which records on TID_UI, and into a
 * render-process handler, which records on TID_RENDERER; each keeps every message it is handed.
 * The fixture starts a render process with the render app, creates a browser in it with the
 * client, and pumps until idle. Tests send through the driver's BrowserSide and RenderSide handles
 * and pump again before anything arrives. The driver's own records (Deliveries, ReceivedMessages,
 * ScriptsRun) are switched by SetRecording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef/testing/cef_driver.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_task.h"

namespace {

// One delivery as a handler saw it: the browser's identifier, the sending process, a reference to
// the delivered message so tests can inspect it after delivery, and whether it arrived on the
// recorder's thread.
struct Received {
  int browser_id;
  CefProcessId source;
  CefRefPtr<CefProcessMessage> message;
  bool on_expected_thread;
};

// Keeps every message it is given, with whether it arrived on kThread.
template <class Handler, CefThreadId kThread>
class Recorder : public Handler {
 public:
  // Returns true so the message counts as handled; records are appended in arrival order, which
  // the ordering test relies on.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    received.push_back({browser->GetIdentifier(), source_process, message, CefCurrentlyOn(kThread)});
    return true;
  }
  std::vector<Received> received;
};

// Browser-side recorder: messages reaching the client are checked against TID_UI.
class RecordingClient : public Recorder<CefClient, TID_UI> {
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// Render-side recorder: GetRenderProcessHandler hands back this same object, so messages sent to
// the render process land in its received list and are checked against TID_RENDERER.
class RecordingRenderApp : public CefApp, public Recorder<CefRenderProcessHandler, TID_RENDERER> {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  IMPLEMENT_REFCOUNTING(RecordingRenderApp);
};

class CefProcessMessageTest : public ::testing::Test {
 protected:
  // Order matters: the render app must exist before StartRenderProcess takes it, the browser is
  // created in that render process with client_, and pumping lets creation finish so each test
  // starts with a ready browser.
  void SetUp() override {
    render_app_ = new RecordingRenderApp();
    client_ = new RecordingClient();
    render_ = cef::testing::StartRenderProcess(render_app_);
    browser_ = cef::testing::CreateBrowser(render_, "https://example.com/", client_);
    cef::testing::PumpUntilIdle();
  }

  // Argument 0 is an int and argument 1 a nested dictionary {"k": "v"}, so tests can see whether
  // nested values are copied too; Message("second", 2) is recorded as [2,{"k":"v"}].
  static CefRefPtr<CefProcessMessage> Message(const std::string& name, int value) {
    auto message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetInt(0, value);
    auto nested = CefDictionaryValue::Create();
    nested->SetString("k", "v");
    message->GetArgumentList()->SetDictionary(1, nested);
    return message;
  }

  // Declared first, so CEF is up before the other members are set; members are destroyed in
  // reverse order, so client_ and render_app_ are released before it goes.
  cef::testing::ScopedCef cef_;
  CefRefPtr<RecordingRenderApp> render_app_;
  CefRefPtr<RecordingClient> client_;
  // Driver handles of the render process and the browser, filled in by SetUp.
  int render_ = 0;
  int browser_ = 0;
};

// A message crosses as a deep copy taken at sending, arrives only when the
// receiving side's queue runs, on that side's thread, and is read-only there.
TEST_F(CefProcessMessageTest, BothDirectionsDeliverReadOnlyCopiesLater) {
  // One sending direction: the side that sends, the process it targets, the recorder that should
  // receive, and the source the receiver should report.
  struct Direction {
    const char* name;
    CefRefPtr<CefBrowser> sender;
    CefProcessId target;
    std::vector<Received>* received;
    CefProcessId source;
  };
  const Direction directions[] = {
      {"to the render process", cef::testing::BrowserSide(browser_), PID_RENDERER, &render_app_->received,
       PID_BROWSER},
      {"to the browser process", cef::testing::RenderSide(browser_), PID_BROWSER, &client_->received, PID_RENDERER},
  };
  for (const auto& d : directions) {
    SCOPED_TRACE(d.name);
    auto message = Message("hello", 1);
    ASSERT_TRUE(d.sender->SendProcessMessage(d.target, message));
    // Changes the sender's message after sending, both the top-level int and the nested string;
    // the receiver must still see 1 and "v".
    message->GetArgumentList()->SetInt(0, 2);
    message->GetArgumentList()->GetDictionary(1)->SetString("k", "changed");
    // Nothing has arrived yet, because delivery waits for the receiving queue to be pumped.
    EXPECT_TRUE(d.received->empty());

    cef::testing::PumpUntilIdle();
    ASSERT_EQ(1u, d.received->size());
    const Received& got = d.received->front();
    EXPECT_EQ(browser_, got.browser_id);
    EXPECT_EQ(d.source, got.source);
    EXPECT_TRUE(got.on_expected_thread);
    EXPECT_EQ(CefString("hello"), got.message->GetName());
    auto arguments = got.message->GetArgumentList();
    EXPECT_EQ(1, arguments->GetInt(0));
    EXPECT_EQ(CefString("v"), arguments->GetDictionary(1)->GetString("k"));

    // Read-only reaches nested values as well, so both setters return false; a Copy() of a
    // received message is writable again.
    EXPECT_TRUE(got.message->IsReadOnly());
    EXPECT_TRUE(arguments->IsReadOnly());
    EXPECT_FALSE(arguments->SetInt(0, 5));
    EXPECT_FALSE(arguments->GetDictionary(1)->SetString("k", "x"));
    EXPECT_FALSE(got.message->Copy()->IsReadOnly());
  }
}

TEST_F(CefProcessMessageTest, MessagesArriveInSendingOrderAndAreRecorded) {
  auto sender = cef::testing::RenderSide(browser_);
  sender->SendProcessMessage(PID_BROWSER, Message("first", 1));
  sender->SendProcessMessage(PID_BROWSER, Message("second", 2));
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(2u, client_->received.size());
  EXPECT_EQ(CefString("first"), client_->received[0].message->GetName());
  EXPECT_EQ(CefString("second"), client_->received[1].message->GetName());

  // The driver's record holds both sends in order, with argument values as JSON.
  auto deliveries = cef::testing::Deliveries();
  ASSERT_EQ(2u, deliveries.size());
  EXPECT_EQ(PID_BROWSER, deliveries[1].target);
  EXPECT_EQ(browser_, deliveries[1].browser_id);
  EXPECT_EQ("second", deliveries[1].name);
  EXPECT_EQ("[2,{\"k\":\"v\"}]", deliveries[1].arguments_json);
}

// As the program runs the stand-in (no test asking for records), page traffic
// of any size leaves nothing behind; a test that asks again sees what follows.
TEST_F(CefProcessMessageTest, TrafficIsRecordedOnlyWhileATestAsks) {
  // With recording off, 200 rounds each send 64 KiB both ways and run a 64 KiB script, 200 × 3 ×
  // 65536 = 39,321,600 bytes in all; the handlers still get all 400 messages while the driver's
  // three records stay empty.
  cef::testing::SetRecording(false);
  const std::string large(64 * 1024, 'x');
  auto render_side = cef::testing::RenderSide(browser_);
  auto browser_side = cef::testing::BrowserSide(browser_);
  for (int i = 0; i < 200; ++i) {
    auto up = CefProcessMessage::Create("page");
    up->GetArgumentList()->SetString(0, large);
    ASSERT_TRUE(render_side->SendProcessMessage(PID_BROWSER, up));
    auto down = CefProcessMessage::Create("event");
    down->GetArgumentList()->SetString(0, large);
    ASSERT_TRUE(browser_side->SendProcessMessage(PID_RENDERER, down));
    browser_side->GetMainFrame()->ExecuteJavaScript(large, "https://example.com/s.js", 0);
  }
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(200u, client_->received.size());
  EXPECT_EQ(200u, render_app_->received.size());
  EXPECT_TRUE(cef::testing::Deliveries().empty());
  EXPECT_TRUE(cef::testing::ReceivedMessages().empty());
  EXPECT_TRUE(cef::testing::ScriptsRun(browser_).empty());

  // Turning recording back on records only what follows: one delivery, one received message and
  // one script.
  cef::testing::SetRecording(true);
  ASSERT_TRUE(render_side->SendProcessMessage(PID_BROWSER, Message("asked", 3)));
  browser_side->GetMainFrame()->ExecuteJavaScript("x", "", 0);
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(1u, cef::testing::Deliveries().size());
  EXPECT_EQ("asked", cef::testing::Deliveries()[0].name);
  ASSERT_EQ(1u, cef::testing::ReceivedMessages().size());
  EXPECT_EQ(1u, cef::testing::ScriptsRun(browser_).size());
}

TEST_F(CefProcessMessageTest, SendingRefusesWrongTargetsAndMissingMessages) {
  // A side may only send to the other process: browser side to PID_BROWSER, render side to
  // PID_RENDERER and a null message are each refused with false, and nothing is delivered.
  EXPECT_FALSE(cef::testing::BrowserSide(browser_)->SendProcessMessage(PID_BROWSER, Message("m", 1)));
  EXPECT_FALSE(cef::testing::RenderSide(browser_)->SendProcessMessage(PID_RENDERER, Message("m", 1)));
  EXPECT_FALSE(cef::testing::RenderSide(browser_)->SendProcessMessage(PID_BROWSER, nullptr));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(client_->received.empty());
  EXPECT_TRUE(render_app_->received.empty());
}

// Once the browser is gone, sending fails and messages on their way are lost.
TEST_F(CefProcessMessageTest, MessagesToAGoneBrowserAreLost) {
  // The render-side handle is taken before destruction so it can still be used afterwards.
  auto render_side = cef::testing::RenderSide(browser_);
  ASSERT_TRUE(cef::testing::BrowserSide(browser_)->SendProcessMessage(PID_RENDERER, Message("late", 1)));
  cef::testing::DestroyBrowser(browser_);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(1u, render_app_->received.size());  // queued before the browser went

  // After destruction the kept handle refuses to send and has no main frame.
  EXPECT_FALSE(render_side->SendProcessMessage(PID_BROWSER, Message("after", 1)));
  EXPECT_EQ(nullptr, render_side->GetMainFrame());
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(client_->received.empty());
}

TEST_F(CefProcessMessageTest, BrowsersAndFramesOfBothSidesShareIdentifiers) {
  auto browser_side = cef::testing::BrowserSide(browser_);
  auto render_side = cef::testing::RenderSide(browser_);
  // Browser-side and render-side handles of one browser compare equal.
  EXPECT_TRUE(browser_side->IsSame(render_side));
  // CreateFrame returns the new frame's identifier, which the render side resolves to the same
  // frame.
  const int64 child = cef::testing::CreateFrame(browser_, "https://example.com/child", "child");

  EXPECT_EQ(2u, render_side->GetFrameCount());
  auto main = render_side->GetMainFrame();
  EXPECT_TRUE(main->IsMain());
  EXPECT_EQ(CefString("https://example.com/"), main->GetURL());
  EXPECT_EQ(main->GetIdentifier(), browser_side->GetMainFrame()->GetIdentifier());

  auto frame = render_side->GetFrame(child);
  ASSERT_NE(nullptr, frame);
  EXPECT_FALSE(frame->IsMain());
  EXPECT_EQ(CefString("child"), frame->GetName());
  EXPECT_EQ(main->GetIdentifier(), frame->GetParent()->GetIdentifier());
  EXPECT_EQ(browser_, frame->GetBrowser()->GetIdentifier());
  // An identifier that belongs to no frame gives null.
  EXPECT_EQ(nullptr, render_side->GetFrame(child + 100));
}

}  // namespace
