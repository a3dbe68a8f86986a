// What the stand-in records for the test driver: calls that have no visible
// effect of their own.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_x509_certificate.h"

namespace cef_internal {

struct Delivery {
  CefProcessId target;
  int browser_id;
  std::string name;
  std::string arguments_json;
};

struct ScriptRun {
  int browser_id;
  int64 frame_id;
  std::string code;
  std::string url;
  int line;
};

struct MenuItem {
  int command_id;  // -1 for a separator
  std::string label;
};

struct MenuCommand {
  int browser_id;
  int command_id;
  bool handled;
};

struct QuotaRecord {
  bool handled = false;                // the handler took the question
  std::optional<bool> allowed;         // the first answer
  bool answered_on_io = false;
};

enum class DownloadState { kAsking, kSaveDialog, kInProgress, kComplete, kCanceled, kInterrupted };

struct DownloadRecord {
  int browser_id = 0;
  int storage = 0;  // of the browser's request context; 0 for none
  std::string url;
  std::string bytes;
  std::string suggested_name;  // as a base name
  bool hold = false;           // stays in progress until the driver ends it
  DownloadState state = DownloadState::kAsking;
  std::string full_path;
  std::string proposed_path;   // what the save dialog offers
  int updates = 0;             // OnDownloadUpdated calls
};

struct CertificateErrorRecord {
  bool asked = false;             // OnCertificateError ran
  std::optional<bool> continued;  // the outcome: false refused, true loaded
};

struct ClientCertificateRecord {
  bool handled = false;  // OnSelectClientCertificate returned true
  bool answered = false;
  CefRefPtr<CefX509Certificate> selected;
};

// One ShowDevTools that ran: the DevTools browser it made or focused, and
// the point it inspected (none for an empty point).
struct DevToolsShow {
  int inspected_id = 0;
  int devtools_id = 0;
  bool created = false;
  std::optional<std::pair<int, int>> inspect_at;
};

struct Records {
  // Process messages and scripts are kept only while a test driver asks for
  // them; the program never does, so its records stay empty.
  bool recording = false;
  std::optional<CefSettings> settings;
  int cookie_manager_requests = 0;
  std::vector<Delivery> deliveries;
  // Messages that reached their receiver (a handler was asked).
  std::vector<Delivery> received;
  std::vector<ScriptRun> scripts;
  std::map<int, int> pastes;   // by browser
  std::map<int, int> reloads;  // by browser
  // Addresses handed to the operating system.
  std::vector<std::string> os_opened;
  // Main-frame addresses of the browsers still open at CefShutdown.
  std::vector<std::string> left_at_shutdown;
  // Called at the start of CefShutdown (while CEF still runs), when set.
  std::function<void()> shutdown_observer;
  // The menu each browser showed last; nullopt when none was shown.
  std::map<int, std::optional<std::vector<MenuItem>>> menus;
  std::map<int, CefRefPtr<CefContextMenuParams>> menu_params;
  std::map<int, int64> menu_frames;
  std::vector<MenuCommand> menu_commands;
  std::vector<QuotaRecord> quotas;
  std::map<uint32, DownloadRecord> downloads;
  // Where downloads without a path go; empty: $XDG_DOWNLOAD_DIR, else
  // $HOME/Downloads.
  std::string download_folder;
  std::vector<CertificateErrorRecord> certificate_errors;
  std::vector<ClientCertificateRecord> client_certificates;
  std::vector<DevToolsShow> devtools_shows;
};

extern std::mutex g_records_mutex;
extern Records g_records;

// Runs `f` on the records under their lock.
template <class F>
auto WithRecords(F&& f) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  return f(g_records);
}

// Runs `f` on the records while a test driver asks for them; else nothing.
template <class F>
void RecordForTest(F&& f) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  if (g_records.recording) f(g_records);
}

inline bool RecordingForTest() {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  return g_records.recording;
}

}  // namespace cef_internal
