/*
 * Builds each service address from its endpoint entry. An endpoint uses either its "test.ini"
 * override or scheme + "://" + host + path. Texts and numbers are then put into the template's
 * placeholders by Expand, in order. The overrides are read once, lazily and under a mutex, into a
 * process-wide table; LoadUrlOverrides reads them again and replaces the table. A template
 * override whose placeholders differ from the built-in path is dropped, so Format always gets
 * exactly as many values as the address has placeholders.
 */
#include "base/Logging.h"

#include "services/ServiceUrls.h"

#include <curl/curl.h>
#include <shlwapi.h>

#include <mutex>
#include <utility>
#include <vector>

#include "DeploymentSettings.h"
#include "base/IniFile.h"
#include "base/common/PathUtil.h"
#include "base/common/Utf8.h"
#include "services/HttpParameters.h"

namespace {

struct Endpoint {
  const char* key;  // in section "url" of "test.ini"
  // Pointer to the ServiceUrls field that holds this endpoint's override.
  std::string ServiceUrls::*override;
  const char* scheme;
  const char* host;
  const char* path;  // a template when it holds placeholders
};

// The workbench page gets the page functions, so it comes over HTTPS like
// the API beside it; its base address is the origin they are given to.
const Endpoint kWorkbench{"zel", &ServiceUrls::zel, "https", SERVICE_HOST, "/passport/#/user/login?vvv=1"};
const Endpoint kServiceBase{"zel-base", &ServiceUrls::zelBase, "https", SERVICE_HOST, "/"};
const Endpoint kCreateDialog{"get-dialog", &ServiceUrls::getDialog, "https", SERVICE_HOST, "/v1/api/wx_create_dialog"};
const Endpoint kFileUpload{"file-upload", &ServiceUrls::fileUpload, "https", SERVICE_HOST,
                           "/v1/store/upload_file?uid=%d&tuid=%d&unit_id=%d&ticket=%s&suffix=%s&bucket=zel&dir=img"};
const Endpoint kMsgPush{"push-msg", &ServiceUrls::pushMsg, "https", SERVICE_HOST, "/v1/api/wx_msg_push"};
// The path ends with "?" so that CheckUpdate can append its query string directly.
const Endpoint kVersionCheck{"upgrade", &ServiceUrls::upgrade, "https", VERSION_CHECK_HOST,
                             "/v1/gl/zel_client_ver_check?"};
const Endpoint kSetState{"set-state", &ServiceUrls::setState, "https", SERVICE_HOST,
                         "/v1/unit/set_wp_online_state?uid=%d&unit_id=%d&ticket=%s&wxuin=%s&state=%d"};
const Endpoint kBroadcast{"broadcast-upload", &ServiceUrls::broadcastUpload, "https", SERVICE_HOST,
                          "/v1/bi/record_broadcast_msg?unit_id=%d&ticket=%s&uid=%d&uin=%s&send_ts=%d&send_user_num=%d"};
const Endpoint kTextCount{"text-count", &ServiceUrls::textCount, "https", SERVICE_HOST,
                          "/v1/bi/work_record_write?unit_id=%d&ticket=%s&uid=%d&text_count=%d"};
// The only endpoint reached over plain http.
const Endpoint kLogUploadCheck{"log-upload", &ServiceUrls::logUpload, "http", LOG_UPLOAD_HOST, "/trigger?account=%s"};

// ReadTestIni fills only the endpoints listed here; one left out keeps an empty override and so
// its built-in address.
const Endpoint* const kEndpoints[] = {&kWorkbench,    &kServiceBase, &kCreateDialog, &kFileUpload, &kMsgPush,
                                      &kVersionCheck, &kSetState,    &kBroadcast,    &kTextCount,  &kLogUploadCheck};

// Copies a template, replacing each "%d" and "%s" by fill(kind); "%%" gives
// "%", any other "%" stays as it is.
template <typename Fill>
std::string Expand(const std::string& tmpl, Fill fill) {
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // At the last character next is '\0', so a trailing "%" is copied unchanged.
    const char next = i + 1 < tmpl.size() ? tmpl[i + 1] : '\0';
    if (tmpl[i] == '%' && next == '%') {
      out += '%';
      ++i;
    } else if (tmpl[i] == '%' && (next == 'd' || next == 's')) {
      out += fill(next);
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

// The placeholders of a template in order, e.g. "dds".
std::string Placeholders(const std::string& tmpl) {
  std::string kinds;
  // For example, kSetState gives "ddssd" and kLogUploadCheck gives "s"; "%%" adds nothing.
  Expand(tmpl, [&kinds](char kind) {
    kinds += kind;
    return std::string();
  });
  return kinds;
}

// Reads section "url" of "test.ini" beside the program; placeholders of a
// template override must match its endpoint's.
ServiceUrls ReadTestIni() {
  ServiceUrls urls;
  const std::wstring path = JoinPath(GetModuleDirectory(), L"test.ini");
  // Without the file every override stays empty and each address is built in.
  if (path.empty() || !PathFileExistsW(path.c_str())) return urls;
  const CIniFile ini(path, L"url");
  for (const Endpoint* endpoint : kEndpoints) {
    std::string value = WideToUtf8(ini.GetString(Utf8ToWide(endpoint->key)));
    const std::string expected = Placeholders(endpoint->path);
    if (!value.empty() && !expected.empty() && Placeholders(value) != expected) {
      LOG(ERROR) << "test.ini: url \"" << endpoint->key << "\" ignored, its placeholders differ from "
                 << endpoint->path;
      value.clear();
    }
    // Written for every endpoint, so a key that is missing or dropped leaves its field empty.
    urls.*endpoint->override = value;
  }
  return urls;
}

// The process-wide table; the render thread reads it too.
struct Table {
  std::mutex mutex;
  ServiceUrls urls;
  bool loaded = false;
};

Table& GetTable() {
  static Table table;
  return table;
}

std::string Override(const Endpoint& endpoint) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The first call in the process loads the table; later calls read the cached copy under the same
  // lock.
  if (!table.loaded) {
    table.urls = ReadTestIni();
    table.loaded = true;
  }
  return table.urls.*endpoint.override;
}

std::string Address(const Endpoint& endpoint) {
  std::string override = Override(endpoint);
  if (!override.empty()) return override;
  return std::string(endpoint.scheme) + "://" + endpoint.host + endpoint.path;
}

// Values in the order of the endpoint's placeholders, already in their
// address form.
std::string Format(const Endpoint& endpoint, const std::vector<std::string>& values) {
  size_t next = 0;
  // Values are used left to right; every caller passes one value per placeholder of its template,
  // in the template's order.
  return Expand(Address(endpoint), [&](char) { return values[next++]; });
}

// For example, L"a b" becomes "a+b", and non-ASCII characters become their UTF-8 bytes as "%XX".
std::string Text(const std::wstring& text) { return UrlEncode(WideToUtf8(text)); }

}  // namespace

void LoadUrlOverrides() {
  // The file is read outside the lock; only the swap into the table holds it.
  ServiceUrls urls = ReadTestIni();
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.urls = std::move(urls);
  table.loaded = true;
}

std::string GetWorkbenchUrl() { return Address(kWorkbench); }

std::string GetServiceBaseUrl() { return Address(kServiceBase); }

std::string GetCreateDialogUrl() { return Address(kCreateDialog); }

std::string FormatSetStateUrl(int uid, int unitId, const std::wstring& ticket, const std::wstring& wxuin, int state) {
  return Format(kSetState,
                {std::to_string(uid), std::to_string(unitId), Text(ticket), Text(wxuin), std::to_string(state)});
}

std::string FormatFileUploadUrl(int uid, int unitId, const std::wstring& ticket, const std::wstring& suffix) {
  // uid appears twice because the template's first two placeholders are "uid" and "tuid".
  return Format(kFileUpload,
                {std::to_string(uid), std::to_string(uid), std::to_string(unitId), Text(ticket), Text(suffix)});
}

std::string GetMsgPushUrl() { return Address(kMsgPush); }

std::string GetVersionCheckUrl() { return Address(kVersionCheck); }

std::string FormatBroadcastUrl(int unitId, const std::wstring& ticket, int uid, const std::wstring& uin, int sendTs,
                               int sendUserNum) {
  return Format(kBroadcast, {std::to_string(unitId), Text(ticket), std::to_string(uid), Text(uin),
                             std::to_string(sendTs), std::to_string(sendUserNum)});
}

std::string FormatTextCountUrl(int unitId, const std::wstring& ticket, int uid, int textCount) {
  return Format(kTextCount, {std::to_string(unitId), Text(ticket), std::to_string(uid), std::to_string(textCount)});
}

std::string FormatLogUploadCheckUrl(const std::wstring& account) { return Format(kLogUploadCheck, {Text(account)}); }

std::string GetLogFtpBaseUrl() {
  // libcurl percent-decodes the user information it reads back.
  const auto encode = [](const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    // A failed escape leaves that part empty, and a null result is still passed to curl_free.
    const std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
  };
  return std::string("ftp://") + encode(FTP_USER) + ":" + encode(FTP_PASSWORD) + "@" + FTP_SERVER + FTP_FOLDER;
}
