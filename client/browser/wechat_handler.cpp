/*
 * Client handler of a web-WeChat browser, built on client::ClientHandler. Two events must both
 * happen before the script stored in the executable's resources runs: the render process's
 * "OnContextCreated" message sets m_contextCreated, and a load end of a web-WeChat main frame sets
 * m_pageLoaded. Whichever comes second calls InjectScript, which runs the script and clears both
 * flags. A load end on the exact login-page address is reported to the delegate as a logout and
 * sets no flag.
 */
#include "base/Logging.h"

#include "browser/wechat_handler.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "DeploymentSettings.h"
#include "base/LogMask.h"
#include "browser/wechat_msg_handler.h"
#include "include/wrapper/cef_helpers.h"

namespace wechat {
namespace {

const char kContextCreatedMessage[] = "OnContextCreated";
// Appended to either origin, it forms the exact login-page address OnLoadEnd compares against.
const char kLoginPageQuery[] = "?&lang=zh_CN";

}  // namespace

WechatHandler::WechatHandler(WechatDelegate* delegate, HandlerDelegate* window, const std::string& start_url)
    : ClientHandler(window, start_url), m_wechatDelegate(delegate) {}

bool WechatHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                             CefProcessId source_process,
                                             CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // The base class gets first pick; only messages it declines are checked here.
  if (ClientHandler::OnProcessMessageReceived(browser, source_process, message)) return true;
  const std::string name = message->GetName().ToString();
  LOG(INFO) << "wechat broswer get msg: " << name;
  if (name != kContextCreatedMessage) return false;
  m_contextCreated = true;
  // Runs only if a web-WeChat load end was already seen; otherwise OnLoadEnd injects later.
  InjectScript(browser->GetMainFrame());
  return true;
}

void WechatHandler::CreateQueryHandlers() { m_queryHandlers.insert(new Handler(m_wechatDelegate)); }

void WechatHandler::DetachDelegate() {
  ClientHandler::DetachDelegate();
  // The Handler made in CreateQueryHandlers keeps its own copy of the delegate pointer, so
  // clearing this one does not reach it.
  m_wechatDelegate = nullptr;
}

void WechatHandler::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) {
  CEF_REQUIRE_UI_THREAD();
  // Secrets are masked before the address reaches debugger output or the log.
  const std::string url = MaskSecrets(frame->GetURL().ToString());
  OutputDebugStringW(CefString(url + ", IsMain:" + (frame->IsMain() ? "1" : "0") + "\r\n").ToWString().c_str());
  LOG(INFO) << "wechat OnLoadEnd: " << url;
  if (!IsWechatMainFrame(frame)) return;
  // The unmasked address is needed for the exact comparison.
  const std::string address = frame->GetURL().ToString();
  // Only an exact match counts: "<origin>?&lang=zh_CN"; any other parameter or fragment makes it
  // an ordinary page.
  if (address == std::string(WECHAT_ORIGIN_1) + kLoginPageQuery ||
      address == std::string(WECHAT_ORIGIN_2) + kLoginPageQuery) {
    // Reported with an empty uin; m_pageLoaded stays unset, so no script runs on the login page.
    if (m_wechatDelegate) m_wechatDelegate->OnWechatLogout(CefString());
    return;
  }
  m_pageLoaded = true;
  InjectScript(frame);
}

CefString WechatHandler::LoadInjectedScript() {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(kInjectedScriptId), L"JS");
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = resource ? SizeofResource(nullptr, resource) : 0;
  // A missing, unloadable or empty resource gives an empty script.
  if (!bytes || size == 0) return CefString();
  // Read unit by unit: the resource need not be aligned. Wide text is
  // UTF-16 where wchar_t has 16 bits; where it has 32, a surrogate pair
  // becomes one code point.
  const auto* units = static_cast<const unsigned char*>(bytes);
  const auto unit_at = [units](DWORD i) {
    uint16_t unit;
    std::memcpy(&unit, units + 2 * i, sizeof unit);
    return unit;
  };
  // Two bytes per unit; an odd trailing byte is dropped.
  const DWORD count = size / 2;
  std::wstring text;
  text.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    wchar_t c = unit_at(i);
    if constexpr (sizeof(wchar_t) == 4) {
      // E.g. 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the second
      // unit.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit_at(i + 1) >= 0xDC00 && unit_at(i + 1) <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(++i) - 0xDC00);
    }
    text.push_back(c);
  }
  return CefString(text);
}

void WechatHandler::InjectScript(CefRefPtr<CefFrame> frame) {
  // Either event alone only sets its own flag and waits for the other.
  if (!m_contextCreated || !m_pageLoaded || !frame) return;
  // The resource is read again at every injection; the URL names the script in script errors.
  frame->ExecuteJavaScript(LoadInjectedScript(), INJECTED_SCRIPT_URL, 0);
  // Clearing both means the next injection needs a fresh context message and a fresh load end.
  m_contextCreated = false;
  m_pageLoaded = false;
  LOG(INFO) << "wechat ExcuteJs end.";
}

void WechatHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefDownloadItem> download_item,
                                     const CefString& suggested_name,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // m_delegate is the window passed to the base class; once it is detached the callback is never
  // continued.
  if (m_delegate) m_delegate->OnBeforeDownload(browser, download_item, suggested_name, callback);
}

}  // namespace wechat
