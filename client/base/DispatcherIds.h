// Every timer id and window-message number that passes a CMessageDispatcher.
#pragma once

#include <windows.h>

// Timers of the main dispatcher. Ids 8 and above are not used.
constexpr UINT TIMER_TRAY_FLASH = 1;           // 500 ms, tray icon alternates
constexpr UINT TIMER_UPDATE_CHECK = 2;         // 1 hour, update check
constexpr UINT TIMER_MENTION_SWEEP = 3;        // 2000 ms, mention expiry of the active WeChat window
constexpr UINT TIMER_CLOSE_DEADLINE = 4;        // 5000 ms, a close stops waiting for its offline reports
constexpr UINT TIMER_MAIN_TICK = 5;            // 500 ms, tray flashing stops once the main frame is in front
constexpr UINT TIMER_INSTALLER_WATCH = 6;      // 1000 ms, watch of a running installer
constexpr UINT TIMER_LOG_UPLOAD_CHECK = 7;     // 10 minutes, log-upload check

constexpr UINT TIMER_TRAY_FLASH_PERIOD_MS = 500;
constexpr UINT TIMER_UPDATE_CHECK_PERIOD_MS = 3600000;
constexpr UINT TIMER_MENTION_SWEEP_PERIOD_MS = 2000;
constexpr UINT TIMER_CLOSE_DEADLINE_PERIOD_MS = 5000;
constexpr UINT TIMER_MAIN_TICK_PERIOD_MS = 500;
constexpr UINT TIMER_INSTALLER_WATCH_PERIOD_MS = 1000;
constexpr UINT TIMER_LOG_UPLOAD_CHECK_PERIOD_MS = 600000;

// Timer of a resend pause's own dispatcher (CResendPause): ends the pause once.
constexpr UINT TIMER_UPLOAD_RESEND = 1;

// Registered with RegisterWindowMessageW: the tray icon's callback message.
constexpr const wchar_t* TRAY_CALLBACK_MESSAGE_NAME = L"Kestrel_ZEL{16DA7163-C950-4D6A-B083-3C69D4E2E572}";

// Posted by a zip thread to the main dispatcher: wParam the task id, lParam 0.
constexpr UINT WM_LOG_ZIP_DONE = WM_USER + 33;
// Posted by an HTTP worker to the HTTP client's dispatcher: wParam the request id, lParam 0.
constexpr UINT WM_HTTP_COMPLETE = WM_USER + 51;
