/*
 * Tests the V8 binding through the test driver. Each fixture test starts a render process, opens a
 * browser on a page and creates a context for its main frame, then pumps so that queued work is
 * done before the test body runs. ScriptedHandler stands in for a native function: it gives the
 * same answer on every call and keeps what each call saw, so a test can check the receiver, the
 * arguments and the current and entered contexts after the call returns. ContextWatcher does the
 * same for context events by recording whether the frame holds the event's context at that moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cef/testing/cef_driver.h"
#include "include/cef_app.h"
#include "include/cef_v8.h"

namespace {

// A handler with a scripted answer: handled or not, a result, an exception.
class ScriptedHandler : public CefV8Handler {
 public:
  // The answer is fixed here, and every Execute gives back this same handled flag, retval and
  // exception.
  ScriptedHandler(bool handled, CefRefPtr<CefV8Value> retval, std::string exception)
      : handled_(handled), retval_(retval), exception_(std::move(exception)) {}

  // Records the call before answering, so the contexts it keeps are the ones in force while the
  // handler runs. calls grows with each call, while receiver, args, current and entered keep only
  // the latest call.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    calls.push_back(name.ToString());
    receiver = object;
    args = arguments;
    // Current and entered contexts can differ: a function made in one context and called with
    // another sees its own context as current and the caller's as entered.
    current = CefV8Context::GetCurrentContext();
    entered = CefV8Context::GetEnteredContext();
    retval = retval_;
    exception = exception_;
    return handled_;
  }

  std::vector<std::string> calls;
  CefRefPtr<CefV8Value> receiver;
  CefV8ValueList args;
  CefRefPtr<CefV8Context> current;
  CefRefPtr<CefV8Context> entered;

 private:
  bool handled_;
  CefRefPtr<CefV8Value> retval_;
  std::string exception_;
  IMPLEMENT_REFCOUNTING(ScriptedHandler);
};

// cef_ is declared first, so it is constructed before SetUp runs and destroyed after context_
// drops its reference, which keeps the driver up while the context is released.
class CefV8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    render_ = cef::testing::StartRenderProcess(nullptr);
    browser_ = cef::testing::CreateBrowser(render_, "https://example.com/");
    context_ = cef::testing::CreateContext(browser_);
    // Contexts change only after the render process has run its queued work (see the release
    // test), so the test body must not start before this.
    cef::testing::PumpUntilIdle();
  }

  cef::testing::ScopedCef cef_;
  int render_ = 0;
  int browser_ = 0;
  CefRefPtr<CefV8Context> context_;
};

// Objects, arrays and functions need an entered context, as in the platform;
// plain values do not.
TEST_F(CefV8Test, ContainersNeedAnEnteredContext) {
  CefRefPtr<CefV8Handler> handler = new ScriptedHandler(true, nullptr, "");
  // A lambda, so that each batch is made fresh under whatever entry state holds when it is called.
  const auto make_all = [&] {
    return std::vector<CefRefPtr<CefV8Value>>{CefV8Value::CreateObject(nullptr, nullptr), CefV8Value::CreateArray(2),
                                              CefV8Value::CreateFunction("f", handler)};
  };
  EXPECT_FALSE(CefV8Context::InContext());
  for (const auto& value : make_all()) EXPECT_EQ(nullptr, value);
  EXPECT_TRUE(CefV8Value::CreateInt(1)->IsInt());
  EXPECT_TRUE(CefV8Value::CreateString("s")->IsString());
  EXPECT_TRUE(CefV8Value::CreateNull()->IsNull());

  ASSERT_TRUE(context_->Enter());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context_));
  for (const auto& value : make_all()) EXPECT_NE(nullptr, value);
  // Even inside a context, a function cannot be made without a handler.
  EXPECT_EQ(nullptr, CefV8Value::CreateFunction("f", nullptr));
  ASSERT_TRUE(context_->Exit());
  // A second Exit has no matching Enter and fails.
  EXPECT_FALSE(context_->Exit());
}

struct NumberCase {
  const char* name;
  CefRefPtr<CefV8Value> (*make)();
  bool integer;  // IsInt and IsUInt
  double value;
};

// Numbers read back from an object are classified by their value; as in the
// platform, ints and uints answer to both integer checks and every number is
// a double.
TEST_F(CefV8Test, NumbersReadBackAreClassifiedByValue) {
  // The integer cases stay integers after the read-back even above the int range: 2147483648 is
  // one past the int maximum of 2147483647 but fits a uint. 4294967296 is one past the uint
  // maximum, so it is only a double. -0.0 is not an integer, and it still equals 0 in the
  // EXPECT_EQ.
  const NumberCase cases[] = {
      {"whole double", [] { return CefV8Value::CreateDouble(1.0); }, true, 1},
      {"negative int", [] { return CefV8Value::CreateInt(-1); }, true, -1},
      {"uint above int range", [] { return CefV8Value::CreateUInt(2147483648u); }, true, 2147483648.0},
      {"fraction", [] { return CefV8Value::CreateDouble(0.5); }, false, 0.5},
      {"negative zero", [] { return CefV8Value::CreateDouble(-0.0); }, false, 0},
      {"beyond uint", [] { return CefV8Value::CreateDouble(4294967296.0); }, false, 4294967296.0},
  };
  ASSERT_TRUE(context_->Enter());
  auto object = CefV8Value::CreateObject(nullptr, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same key "n", so each SetValue replaces the one before and the
    // read-back sees only this case's value.
    ASSERT_TRUE(object->SetValue("n", c.make(), V8_PROPERTY_ATTRIBUTE_NONE));
    auto read = object->GetValue("n");
    EXPECT_EQ(c.integer, read->IsInt());
    EXPECT_EQ(c.integer, read->IsUInt());
    EXPECT_TRUE(read->IsDouble());
    EXPECT_EQ(c.value, read->GetDoubleValue());
  }
  // Created values keep the kind they were made with.
  EXPECT_TRUE(CefV8Value::CreateInt(-5)->IsUInt());
  // A uint made directly also passes IsInt, like a negative int passing IsUInt above it.
  EXPECT_TRUE(CefV8Value::CreateUInt(7)->IsInt());
  EXPECT_TRUE(CefV8Value::CreateInt(1)->IsDouble());
  EXPECT_FALSE(CefV8Value::CreateDouble(1.0)->IsInt());
  EXPECT_TRUE(CefV8Value::CreateDouble(1.0)->IsDouble());
  // A value created as a double is not an int, so GetIntValue gives 0 instead of truncating 1.5.
  EXPECT_EQ(0, CefV8Value::CreateDouble(1.5)->GetIntValue());
  context_->Exit();
}

// result_is_null means the call failed. result_is_undefined is checked only when a result came
// back.
struct HandlerCase {
  const char* name;
  bool handled;
  bool with_retval;
  const char* exception;
  bool result_is_null;
  bool result_is_undefined;
};

// Returning false gives the page undefined whatever retval holds; an exception
// makes the call fail with null and leaves the exception on the function.
TEST_F(CefV8Test, HandlerAnswersBecomeTheCallResult) {
  const HandlerCase cases[] = {
      {"handled with a result", true, true, "", false, false},
      {"handled without a result", true, false, "", false, true},
      {"not handled", false, true, "", false, true},
      {"handled with an exception", true, true, "bad call", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entry is needed only to create the function. Exit comes before the call, so
    // ExecuteFunctionWithContext has to enter context_ by itself.
    ASSERT_TRUE(context_->Enter());
    CefRefPtr<ScriptedHandler> handler =
        new ScriptedHandler(c.handled, c.with_retval ? CefV8Value::CreateString("answer") : nullptr, c.exception);
    auto function = CefV8Value::CreateFunction("nativeFn", handler.get());
    context_->Exit();

    // A null receiver makes the handler see the context's global object, as checked below.
    auto result = function->ExecuteFunctionWithContext(context_, nullptr, {CefV8Value::CreateInt(3)});
    EXPECT_EQ(c.result_is_null, result == nullptr);
    if (result) {
      EXPECT_EQ(c.result_is_undefined, result->IsUndefined());
      if (!c.result_is_undefined) {
        EXPECT_EQ(CefString("answer"), result->GetStringValue());
      }
    }
    EXPECT_EQ(c.result_is_null, function->HasException());
    if (c.result_is_null) {
      // The handler's exception text reaches the page prefixed as an uncaught Error.
      EXPECT_EQ(CefString("Uncaught Error: bad call"), function->GetException()->GetMessage());
    }

    ASSERT_EQ(std::vector<std::string>{"nativeFn"}, handler->calls);
    EXPECT_TRUE(handler->current->IsSame(context_));
    EXPECT_TRUE(handler->receiver->IsSame(context_->GetGlobal()));
    ASSERT_EQ(1u, handler->args.size());
    EXPECT_EQ(3, handler->args[0]->GetIntValue());
  }
}

TEST_F(CefV8Test, PageFunctionsReturnOrThrow) {
  ASSERT_TRUE(context_->Enter());
  CefV8ValueList seen;
  auto echo = cef::testing::CreatePageFunction("echo", [&](const CefV8ValueList& args) {
    seen = args;
    return args.empty() ? nullptr : args[0];
  });
  // A page function with no body that throws the given text when called.
  auto thrower = cef::testing::CreatePageFunction("thrower", nullptr, std::string("page failed"));
  auto object = CefV8Value::CreateObject(nullptr, nullptr);
  context_->Exit();

  EXPECT_EQ(CefString("echo"), echo->GetFunctionName());
  // Page functions are not backed by a native handler, so there is none to return.
  EXPECT_EQ(nullptr, echo->GetFunctionHandler());
  auto result = echo->ExecuteFunctionWithContext(context_, object, {CefV8Value::CreateString("x")});
  ASSERT_NE(nullptr, result);
  EXPECT_EQ(CefString("x"), result->GetStringValue());
  // With no arguments, echo returns nullptr, and the page gets undefined. seen is overwritten with
  // the empty list, so the check below refers to this second call.
  EXPECT_TRUE(echo->ExecuteFunctionWithContext(context_, nullptr, {})->IsUndefined());
  EXPECT_TRUE(seen.empty());

  EXPECT_EQ(nullptr, thrower->ExecuteFunctionWithContext(context_, nullptr, {}));
  ASSERT_TRUE(thrower->HasException());
  EXPECT_EQ(CefString("Uncaught Error: page failed"), thrower->GetException()->GetMessage());
  // ClearException reports true because there was an exception to clear.
  EXPECT_TRUE(thrower->ClearException());
  EXPECT_FALSE(thrower->HasException());

  // Without a current context and with a receiver that is no object: no call.
  EXPECT_EQ(nullptr, echo->ExecuteFunction(nullptr, {}));
  // An int is not an object, so it cannot be the receiver, and the call fails even though a
  // context is given.
  EXPECT_EQ(nullptr, echo->ExecuteFunctionWithContext(context_, CefV8Value::CreateInt(1), {}));
}

// Canonical array-index keys come first in ascending order ("2" before "10"), then names in
// insertion order. "01" has a leading zero, so it counts as a name. DONTENUM keeps "hidden" out of
// the key list, but HasValue still finds it.
TEST_F(CefV8Test, ObjectsListIndexKeysFirstThenNamesInInsertionOrder) {
  ASSERT_TRUE(context_->Enter());
  auto object = CefV8Value::CreateObject(nullptr, nullptr);
  object->SetValue("b", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("10", CefV8Value::CreateInt(2), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("a", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_NONE);
  // An index set by number is read back through its string key at the GetValue("2") check.
  object->SetValue(2, CefV8Value::CreateInt(4));
  object->SetValue("01", CefV8Value::CreateInt(5), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("hidden", CefV8Value::CreateInt(6), V8_PROPERTY_ATTRIBUTE_DONTENUM);
  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  std::vector<std::string> names;
  for (const auto& key : keys) names.push_back(key.ToString());
  EXPECT_EQ((std::vector<std::string>{"2", "10", "b", "a", "01"}), names);
  EXPECT_TRUE(object->HasValue("hidden"));
  EXPECT_EQ(4, object->GetValue("2")->GetIntValue());
  EXPECT_TRUE(object->GetValue("missing")->IsUndefined());

  object->SetValue("fixed", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_READONLY);
  // Writing to a read-only property reports success but leaves the old value of 1 in place.
  EXPECT_TRUE(object->SetValue("fixed", CefV8Value::CreateInt(2), V8_PROPERTY_ATTRIBUTE_NONE));
  EXPECT_EQ(1, object->GetValue("fixed")->GetIntValue());
  EXPECT_TRUE(object->DeleteValue("b"));
  EXPECT_FALSE(object->HasValue("b"));

  auto array = CefV8Value::CreateArray(1);
  EXPECT_TRUE(array->IsArray() && array->IsObject());
  EXPECT_EQ(1, array->GetArrayLength());
  // Setting index 4 on a length-1 array makes its length 5 and leaves holes at the indices in
  // between, which read as undefined.
  array->SetValue(4, CefV8Value::CreateBool(true));
  EXPECT_EQ(5, array->GetArrayLength());
  EXPECT_TRUE(array->GetValue(0)->IsUndefined());
  // Negative indices are refused.
  EXPECT_FALSE(array->SetValue(-1, CefV8Value::CreateNull()));
  // GetValue on a value that is not an object gives null, not undefined.
  EXPECT_EQ(nullptr, CefV8Value::CreateInt(1)->GetValue("x"));
  context_->Exit();
}

// A released context takes its objects and functions with it.
TEST_F(CefV8Test, ReleasedContextInvalidatesItsObjects) {
  ASSERT_TRUE(context_->Enter());
  auto function = cef::testing::CreatePageFunction("f");
  auto global = context_->GetGlobal();
  global->SetValue("f", function, V8_PROPERTY_ATTRIBUTE_NONE);
  EXPECT_TRUE(global->GetValue("f")->IsSame(function));
  context_->Exit();

  cef::testing::ReleaseContext(browser_);
  EXPECT_TRUE(context_->IsValid());  // until the render process has run the release
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(context_->IsValid());
  EXPECT_FALSE(context_->Enter());
  EXPECT_FALSE(function->IsValid());
  EXPECT_FALSE(function->IsFunction());
  EXPECT_EQ(nullptr, function->ExecuteFunctionWithContext(context_, nullptr, {}));
  // After the release, the frame no longer holds any context.
  EXPECT_EQ(nullptr, cef::testing::RenderSide(browser_)->GetMainFrame()->GetV8Context());
}

// A function called with another context runs in its own: that one is
// current, the other entered.
TEST_F(CefV8Test, CurrentIsTheRunningFunctionsContextEnteredTheCallers) {
  // A sub frame gives a second context in the same browser, so the function can belong to a
  // context other than the caller's.
  const int64 frame = cef::testing::CreateFrame(browser_, "https://example.com/sub");
  auto other = cef::testing::CreateContext(browser_, frame);
  cef::testing::PumpUntilIdle();
  ASSERT_TRUE(other->Enter());
  CefRefPtr<ScriptedHandler> handler = new ScriptedHandler(true, nullptr, "");
  auto function = CefV8Value::CreateFunction("fn", handler.get());
  other->Exit();

  // The function was made in other, but it is called with context_.
  function->ExecuteFunctionWithContext(context_, nullptr, {});
  EXPECT_TRUE(handler->current->IsSame(other));
  EXPECT_TRUE(handler->entered->IsSame(context_));
  EXPECT_EQ(nullptr, CefV8Context::GetEnteredContext());  // left after the call
}

// Every render process has its own stack: a context entered in one is not
// entered in another.
TEST_F(CefV8Test, EachRenderProcessHasItsOwnContextStack) {
  // A second render process, whose context stack starts empty.
  const int other_render = cef::testing::StartRenderProcess(nullptr);
  std::vector<std::string> seen;
  // The three blocks run in the order queued, alternating processes, so the second block runs
  // while the first process still has context_ entered.
  cef::testing::RunInRenderProcess(render_, [&] {
    context_->Enter();
    seen.push_back("first entered " + std::to_string(CefV8Context::GetEnteredContext()->IsSame(context_)));
  });
  cef::testing::RunInRenderProcess(other_render, [&] {
    seen.push_back("second in context " + std::to_string(CefV8Context::InContext()));
  });
  cef::testing::RunInRenderProcess(render_, [&] {
    seen.push_back("first still entered " + std::to_string(CefV8Context::GetCurrentContext()->IsSame(context_)));
    context_->Exit();
  });
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"first entered 1", "second in context 0", "first still entered 1"}), seen);
  // The third block's Exit balanced the first block's Enter, so no context remains entered.
  EXPECT_FALSE(CefV8Context::InContext());
}

TEST_F(CefV8Test, ContextKnowsItsBrowserAndFrame) {
  // The browser's identifier matches the int the driver returned when it created the browser.
  EXPECT_EQ(browser_, context_->GetBrowser()->GetIdentifier());
  EXPECT_TRUE(context_->GetFrame()->IsMain());
  EXPECT_TRUE(context_->GetFrame()->GetV8Context()->IsSame(context_));
  EXPECT_TRUE(context_->GetGlobal()->IsObject());
}

}  // namespace

// Records what the frame's context is while the context events run.
class ContextWatcher : public CefApp, public CefRenderProcessHandler {
 public:
  // Unlike RouterRenderApp, this handler does not route messages; it only watches context events.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
    seen.push_back(Describe("created", frame, context));
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
    seen.push_back(Describe("released", frame, context));
  }

  std::vector<std::string> seen;

 private:
  // A frame with no context at all also counts as "frame has another".
  static std::string Describe(const char* event, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
    CefRefPtr<CefV8Context> current = frame->GetV8Context();
    return std::string(event) + (current && current->IsSame(context) ? ": frame has it" : ": frame has another");
  }
  IMPLEMENT_REFCOUNTING(ContextWatcher);
};

// The frame holds its context while OnContextReleased runs and loses it
// afterwards; a replacement is the frame's when OnContextCreated runs.
TEST(CefV8ContextEventsTest, TheFrameHoldsTheContextDuringItsEvents) {
  cef::testing::ScopedCef cef;
  CefRefPtr<ContextWatcher> watcher = new ContextWatcher();
  // The watcher is passed as the render process's application, so its handlers receive that
  // process's context events.
  const int browser = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(watcher.get()), "https://x/");
  CefRefPtr<CefV8Context> first = cef::testing::CreateContext(browser);
  CefRefPtr<CefV8Context> second = cef::testing::CreateContext(browser);  // releases the first
  cef::testing::ReleaseContext(browser);
  cef::testing::PumpUntilIdle();
  // Both contexts produce a created and a released pair. The first is released when the second is
  // created, and the second by ReleaseContext, so the events come in four.
  EXPECT_EQ((std::vector<std::string>{"created: frame has it", "released: frame has it", "created: frame has it",
                                      "released: frame has it"}),
            watcher->seen);
  EXPECT_EQ(nullptr, cef::testing::RenderSide(browser)->GetMainFrame()->GetV8Context());
  EXPECT_FALSE(first->IsValid());
  EXPECT_FALSE(second->IsValid());
}
