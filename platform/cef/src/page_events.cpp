// What pages and the user do to a browser, as the browser process hears of
// it: titles, console messages, focus, size, context menus, storage quota,
// external addresses, a page that closes itself.
#include "src/page_events.h"

#include "include/cef_client.h"
#include "include/wrapper/cef_helpers.h"
#include "src/process_internal.h"
#include "src/records.h"

namespace cef_internal {
namespace {

// The link URL and selection text are always empty, and IsEditable is derived from the flags given
// at construction.
class ContextMenuParamsImpl : public CefContextMenuParams {
 public:
  ContextMenuParamsImpl(int x, int y, int flags, std::string page_url, std::string frame_url)
      : x_(x), y_(y), flags_(flags), page_url_(std::move(page_url)), frame_url_(std::move(frame_url)) {}

  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }
  TypeFlags GetTypeFlags() override { return static_cast<TypeFlags>(flags_); }
  CefString GetLinkUrl() override { return CefString(); }
  CefString GetPageUrl() override { return page_url_; }
  CefString GetFrameUrl() override { return frame_url_; }
  CefString GetSelectionText() override { return CefString(); }
  bool IsEditable() override { return (flags_ & CM_TYPEFLAG_EDITABLE) != 0; }

 private:
  const int x_;
  const int y_;
  const int flags_;
  const std::string page_url_;
  const std::string frame_url_;
  IMPLEMENT_REFCOUNTING(ContextMenuParamsImpl);
};

// CEF's own items for what was clicked.
void FillDefaultMenu(CefMenuModel& model, int flags) {
  // The first matching flag wins: editable over selection over page or frame. An editable area
  // with a selection therefore gets only the edit items. Any other flags leave the menu empty, so
  // it is not shown.
  if (flags & CM_TYPEFLAG_EDITABLE) {
    model.AddItem(MENU_ID_UNDO, "Undo");
    model.AddItem(MENU_ID_REDO, "Redo");
    model.AddSeparator();
    model.AddItem(MENU_ID_CUT, "Cut");
    model.AddItem(MENU_ID_COPY, "Copy");
    model.AddItem(MENU_ID_PASTE, "Paste");
    model.AddItem(MENU_ID_DELETE, "Delete");
    model.AddSeparator();
    model.AddItem(MENU_ID_SELECT_ALL, "Select all");
  } else if (flags & CM_TYPEFLAG_SELECTION) {
    model.AddItem(MENU_ID_COPY, "Copy");
  } else if (flags & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) {
    model.AddItem(MENU_ID_BACK, "Back");
    model.AddItem(MENU_ID_FORWARD, "Forward");
    model.AddSeparator();
    model.AddItem(MENU_ID_PRINT, "Print...");
    model.AddItem(MENU_ID_VIEW_SOURCE, "View source");
  }
}

// Identifies its request by the slot RequestQuota reserved in the records' quota list.
class QuotaCallback : public CefRequestCallback {
 public:
  explicit QuotaCallback(size_t index) : index_(index) {}
  void Continue(bool allow) override { Answer(allow); }
  void Cancel() override { Answer(false); }

 private:
  void Answer(bool allow) {
    const bool on_io = CefCurrentlyOn(TID_IO);
    WithRecords([&](Records& records) {
      // An index past the list is ignored. A request already allowed keeps that answer, so a later
      // Cancel or Continue(false) does not take it back. The answer also records whether it came
      // on the IO thread.
      if (index_ >= records.quotas.size() || records.quotas[index_].allowed) return;
      records.quotas[index_].allowed = allow;
      records.quotas[index_].answered_on_io = on_io;
    });
  }

  const size_t index_;
  IMPLEMENT_REFCOUNTING(QuotaCallback);
};

// Runs `event` on the UI queue with the open browser and its client.
void OnUi(int browser_id, std::function<void(CefRefPtr<CefBrowser>, CefClient&)> event) {
  // The browser and client are looked up when the task runs, not when it is queued. Events for a
  // browser that closed meanwhile (no client, or an invalid main frame) are dropped.
  PostToBrowserProcess(TID_UI, [browser_id, event] {
    CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, PID_BROWSER);
    CefRefPtr<CefClient> client = ClientOf(browser_id);
    CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    if (client && main && main->IsValid()) event(browser, *client);
  });
}

}  // namespace

void ChangeTitle(int browser_id, const std::string& title) {
  OnUi(browser_id, [title](auto browser, CefClient& client) {
    if (auto handler = client.GetDisplayHandler()) handler->OnTitleChange(browser, title);
  });
}

void ConsoleMessage(int browser_id, cef_log_severity_t level, const std::string& message, const std::string& source,
                    int line) {
  OnUi(browser_id, [=](auto browser, CefClient& client) {
    if (auto handler = client.GetDisplayHandler()) handler->OnConsoleMessage(browser, level, message, source, line);
  });
}

void AutoResize(int browser_id, int width, int height) {
  OnUi(browser_id, [=](auto browser, CefClient& client) {
    if (auto handler = client.GetDisplayHandler()) handler->OnAutoResize(browser, CefSize(width, height));
  });
}

void GotFocus(int browser_id) {
  OnUi(browser_id, [](auto browser, CefClient& client) {
    if (auto handler = client.GetFocusHandler()) handler->OnGotFocus(browser);
  });
}

void RightClick(int browser_id, int64 frame_id, int flags, int x, int y) {
  OnUi(browser_id, [=](CefRefPtr<CefBrowser> browser, CefClient& client) {
    // FrameOrMain resolves the frame id, and a frame that cannot be found drops the click.
    CefRefPtr<CefFrame> frame = browser->GetFrame(FrameOrMain(browser_id, frame_id));
    if (!frame) return;
    CefRefPtr<CefContextMenuParams> params = new ContextMenuParamsImpl(
        x, y, flags, browser->GetMainFrame()->GetURL().ToString(), frame->GetURL().ToString());
    CefRefPtr<CefMenuModel> model = CreateMenuModel();
    FillDefaultMenu(*model, flags);
    // The handler may change the default items in OnBeforeContextMenu; whatever remains afterwards
    // is what gets recorded as shown.
    if (auto handler = client.GetContextMenuHandler()) handler->OnBeforeContextMenu(browser, frame, params, model);
    std::optional<std::vector<MenuItem>> shown;
    if (model->GetCount() > 0) {  // an empty menu is not shown
      shown.emplace();
      for (int i = 0; i < model->GetCount(); ++i)
        shown->push_back({model->GetCommandIdAt(i), model->GetLabelAt(i).ToString()});
    }
    WithRecords([&](Records& records) {
      records.menus[browser_id] = shown;
      // Params are kept only for a shown menu, so a command chosen for an empty menu finds no
      // params and does nothing.
      records.menu_params[browser_id] = shown ? params : nullptr;
      records.menu_frames[browser_id] = frame->GetIdentifier();
    });
  });
}

void ChooseMenuCommand(int browser_id, int command_id) {
  OnUi(browser_id, [=](CefRefPtr<CefBrowser> browser, CefClient& client) {
    CefRefPtr<CefContextMenuParams> params;
    int64 frame_id = 0;
    WithRecords([&](Records& records) {
      params = records.menu_params[browser_id];
      frame_id = records.menu_frames[browser_id];
      // Clearing the params on read means a second command for the same menu is ignored.
      records.menu_params[browser_id] = nullptr;  // the menu closes
    });
    CefRefPtr<CefFrame> frame = browser->GetFrame(frame_id);
    if (!params || !frame) return;
    auto handler = client.GetContextMenuHandler();
    const bool handled =
        handler && handler->OnContextMenuCommand(browser, frame, params, command_id, EVENTFLAG_NONE);
    WithRecords([&](Records& records) { records.menu_commands.push_back({browser_id, command_id, handled}); });
  });
}

int RequestQuota(int browser_id, const std::string& origin, int64 size) {
  // The slot is reserved synchronously, so its index can be returned before the IO task runs. The
  // callback also uses it to find its record.
  const size_t index = WithRecords([](Records& records) {
    records.quotas.emplace_back();
    return records.quotas.size() - 1;
  });
  PostToBrowserProcess(TID_IO, [=] {
    CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, PID_BROWSER);
    CefRefPtr<CefClient> client = ClientOf(browser_id);
    CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
    // Without an open browser or a request handler, the record stays as created and is never
    // marked handled.
    if (!browser || !handler) return;
    const bool handled = handler->OnQuotaRequest(browser, origin, size, new QuotaCallback(index));
    WithRecords([&](Records& records) {
      records.quotas[index].handled = handled;
      if (!handled && !records.quotas[index].allowed) records.quotas[index].allowed = false;
    });
  });
  return static_cast<int>(index);
}

void OpenExternalUrl(int browser_id, const std::string& url) {
  OnUi(browser_id, [url](auto browser, CefClient& client) {
    bool allow = false;
    // `allow` starts false. The URL is recorded as opened only when the handler sets it to true.
    if (auto handler = client.GetRequestHandler()) handler->OnProtocolExecution(browser, url, allow);
    if (allow) WithRecords([&](Records& records) { records.os_opened.push_back(url); });
  });
}

void OpenPopup(int browser_id, const std::string& url, const CefPopupFeatures& features, bool user_gesture) {
  OnUi(browser_id, [=](CefRefPtr<CefBrowser> opener, CefClient& opener_client) {
    CefRefPtr<CefBrowserHost> host = opener->GetHost();
    CefWindowInfo window_info;
    window_info.SetAsPopup(host->GetWindowHandle(), "");
    // The popup starts with the opener's client and settings. OnBeforePopup may replace the
    // client, window info or settings, and returning true blocks the popup.
    CefRefPtr<CefClient> client = &opener_client;
    CefBrowserSettings settings;
    bool no_javascript_access = false;
    CefRefPtr<CefLifeSpanHandler> handler = opener_client.GetLifeSpanHandler();
    if (handler && handler->OnBeforePopup(opener, opener->GetMainFrame(), url, "", WOD_NEW_POPUP, user_gesture,
                                          features, window_info, client, settings, &no_javascript_access))
      return;
    // A popup shows its pages in its opener's render process.
    CreateBrowserNow(window_info, client, url, host->GetRequestContext(), RenderProcessOf(browser_id), true, true);
  });
}

void PageClosesItself(int browser_id) {
  // The close request is queued on the UI thread, like the other page events, and runs
  // RequestClose there.
  PostToBrowserProcess(TID_UI, [browser_id] { RequestClose(browser_id); });
}

}  // namespace cef_internal
