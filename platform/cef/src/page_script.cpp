/*
 * Plays a page's own script inside a render process: it builds script functions backed by native
 * callbacks, queues calls of a frame's window functions, acts out the page's "cefQuery" call, and
 * replaces a frame's script context. CallPageFunction does the core work. It resolves the frame on
 * the calling side. Then, on the render process's queue, it enters the frame's context, looks up
 * the global function and runs it. It records whether the call ran, its result and any exception
 * in a shared PageCall that the caller also holds. QueryFromPage builds on that call, passing an
 * argument object whose callbacks report each answer. CreateFrameContext queues a release and then
 * a creation, so they run in that order on the render queue.
 */
#include "src/page_script.h"

#include "include/cef_frame.h"
#include "src/process_internal.h"
#include "src/v8_internal.h"

namespace cef_internal {

CefRefPtr<CefV8Value> CreatePageFunction(const std::string& name,
                                         PageFunctionBody body,
                                         std::optional<std::string> throws) {
  // The wrapper ignores the receiver and runs the body first. It then sets `thrown`, so the body's
  // result is returned together with the exception message.
  return CreateScriptFunction(name, [body, throws](CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                                   std::optional<std::string>& thrown) {
    // With no body the result is null, which the page sees as undefined.
    CefRefPtr<CefV8Value> result = body ? body(arguments) : nullptr;
    thrown = throws;
    return result;
  });
}

std::shared_ptr<PageCall> CallPageFunction(int browser_id,
                                           const std::string& name,
                                           PageArguments arguments,
                                           int64 frame_id,
                                           std::function<void(const PageCall&)> done) {
  // Shared so that the caller's pointer and the queued task see one record. Its fields keep their
  // defaults until the task has run, so read them only from `done` or later.
  auto call = std::make_shared<PageCall>();
  // Resolved now, on the calling side, so 0 names whichever frame is main when the call is queued.
  frame_id = FrameOrMain(browser_id, frame_id);
  PostToRenderProcess(RenderProcessOf(browser_id), [=] {
    CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
    CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
    // When the frame has no context or entering fails, nothing runs, but `done` still fires with
    // `ran` false.
    if (context && context->Enter()) {
      CefRefPtr<CefV8Value> function = context->GetGlobal()->GetValue(name);
      if (function && function->IsFunction()) {
        call->ran = true;
        // Arguments are built only after entering, because script values must be created in the
        // entered context. A null builder gives an empty list, and the receiver is null.
        call->result = function->ExecuteFunction(nullptr, arguments ? arguments() : CefV8ValueList());
        if (function->HasException()) call->exception = function->GetException()->GetMessage().ToString();
      }
      // Exit pairs with the successful Enter and comes before `done`, so `done` runs outside the
      // context.
      context->Exit();
    }
    if (done) done(*call);
  });
  return call;
}

std::shared_ptr<PageCall> QueryFromPage(int browser_id,
                                        const std::string& request,
                                        bool persistent,
                                        int64 frame_id,
                                        std::function<void(const QueryAnswer&)> answered,
                                        std::function<void(const PageCall&)> done) {
  // Calls the page's global "cefQuery". If the page defines none, the record stays with `ran`
  // false and `answered` never fires.
  return CallPageFunction(
      browser_id, "cefQuery",
      [=] {
        CefRefPtr<CefV8Value> argument = CefV8Value::CreateObject(nullptr, nullptr);
        argument->SetValue("request", CefV8Value::CreateString(request), V8_PROPERTY_ATTRIBUTE_NONE);
        argument->SetValue("persistent", CefV8Value::CreateBool(persistent), V8_PROPERTY_ATTRIBUTE_NONE);
        // A success takes its first argument as the response text and leaves `code` at 0. A
        // persistent query may call this, and so `answered`, many times.
        argument->SetValue("onSuccess", CreatePageFunction("onSuccess", [answered](const CefV8ValueList& arguments) {
                             QueryAnswer answer;
                             answer.success = true;
                             if (!arguments.empty()) answer.text = arguments[0]->GetStringValue().ToString();
                             answered(answer);
                             return nullptr;
                           }),
                           V8_PROPERTY_ATTRIBUTE_NONE);
        // Code and message are each optional, and `success` stays false. For example,
        // onFailure(404) gives code 404 with empty text.
        argument->SetValue("onFailure", CreatePageFunction("onFailure", [answered](const CefV8ValueList& arguments) {
                             QueryAnswer answer;
                             if (arguments.size() > 0) answer.code = arguments[0]->GetIntValue();
                             if (arguments.size() > 1) answer.text = arguments[1]->GetStringValue().ToString();
                             answered(answer);
                             return nullptr;
                           }),
                           V8_PROPERTY_ATTRIBUTE_NONE);
        return CefV8ValueList{argument};
      },
      frame_id, std::move(done));
}

// Runs directly on the caller's thread, not queued. It returns null when the frame is unknown on
// the render side.
CefRefPtr<CefV8Context> CreateFrameContext(int browser_id, int64 frame_id) {
  frame_id = FrameOrMain(browser_id, frame_id);
  CefRefPtr<CefFrame> frame = FrameObject(browser_id, frame_id, PID_RENDERER);
  if (!frame) return nullptr;
  // The release is queued first, so OnContextReleased for the old context runs before
  // OnContextCreated for the new one. The returned context exists at once, but the frame only
  // holds it once the queued creation has run.
  QueueContextRelease(browser_id, frame_id);
  CefRefPtr<CefV8Context> context = CreateV8Context(BrowserObject(browser_id, PID_RENDERER), frame);
  QueueContextCreate(browser_id, frame_id, context);
  return context;
}

}  // namespace cef_internal
