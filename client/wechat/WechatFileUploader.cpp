/*
 * Uploads a local file in two requests and reports once for each started upload. Upload sends a
 * GET for a signature, built from the login info and the file's suffix, and records a task under
 * that request's id. OnRequestComplete matches a finished request against the tasks' signature ids
 * first and their upload ids second. A usable signature answer starts the multipart upload to the
 * url it names; every failure, and the upload's answer, end in Finish with the public address,
 * which is empty on failure.
 */
#include "base/Logging.h"

#include "wechat/WechatFileUploader.h"

#include <json/value.h>
#include <shlwapi.h>

#include <algorithm>

#include "app/MainContext.h"
#include "base/common/Utf8.h"
#include "services/HttpClient.h"
#include "services/RequesterBase.h"
#include "services/ServiceUrls.h"

namespace {

bool IsZero(const Json::Value& value) { return IsJsonInt(value) && value.asInt() == 0; }

bool IsText(const Json::Value& root, const char* key) { return root.isMember(key) && root[key].isString(); }

// The answer's root object when the transfer succeeded and the body is a JSON
// object; null otherwise.
Json::Value AnswerObject(const HttpResponse& response) {
  Json::Value root;
  // Anything but response code 0, a body that does not parse or a non-object gives a null value,
  // which the callers reject through isObject.
  if (response.code != 0 || !ParseJson(response.body, &root) || !root.isObject()) return Json::Value();
  return root;
}

}  // namespace

CWechatFileUploader::CWechatFileUploader(IAsyncHttpClient* client)
    : m_client(client ? client : CMainContext::GetInstance()->m_pHttpClient) {}

CWechatFileUploader::~CWechatFileUploader() {
  if (m_client) m_client->CancelReceiver(this);
}

// PathFindExtensionA gives the text from the last dot, or an empty one when there is none, and
// every dot is then removed: "a.b.JPG" gives "JPG".
std::wstring CWechatFileUploader::FileSuffix(const std::wstring& path) {
  const std::string utf8 = WideToUtf8(path);
  std::string suffix = PathFindExtensionA(utf8.c_str());
  suffix.erase(std::remove(suffix.begin(), suffix.end(), '.'), suffix.end());
  return Utf8ToWide(suffix);
}

int CWechatFileUploader::Upload(const std::wstring& path, Delegate* delegate) {
  if (!m_client) return 0;
  LoginInfo login;  // uid 0, unit 0 and no ticket while logged out: sent all the same
  CMainContext::GetInstance()->GetLoginInfo(&login);
  HttpRequest request;
  request.type = REQUEST_GET;
  request.url = FormatFileUploadUrl(login.uid, login.unit_id, login.ticket.ToWString(), FileSuffix(path));
  const int id = m_client->Request(request, this);
  if (id == 0) {
    LOG(WARNING) << "file upload: the signature request did not start";
    return 0;
  }
  m_tasks.push_back({id, 0, path, delegate});
  return id;
}

void CWechatFileUploader::OnRequestComplete(int id, const HttpResponse* response) {
  for (auto task = m_tasks.begin(); task != m_tasks.end(); ++task) {
    if (task->ticketRequestId == id) return OnUploadTicket(*response, task);
  }
  for (auto task = m_tasks.begin(); task != m_tasks.end(); ++task) {
    if (task->uploadRequestId == id) return OnUploadResult(*response, task);
  }
}

void CWechatFileUploader::OnUploadTicket(const HttpResponse& response, TaskIterator task) {
  const Json::Value root = AnswerObject(response);
  // All three strings and an error_code that is an int 0 are required; anything less ends the task
  // as failed.
  if (!root.isObject() || !IsZero(root["error_code"]) || !IsText(root, "sig") || !IsText(root, "url") ||
      !IsText(root, "show_url")) {
    LOG(WARNING) << "file upload: no signature (code " << response.code << ")";
    return Finish(task, CefString());
  }
  HttpRequest request;
  request.type = REQUEST_UPLOAD_FORM;
  // The signature goes out as the service gave it: it is made to be appended as it is.
  request.url = root["url"].asString() + "?sign=" + root["sig"].asString();
  request.file = task->path;
  task->uploadRequestId = m_client->Request(request, this);
  if (task->uploadRequestId == 0) {
    LOG(WARNING) << "file upload: the multipart upload did not start";
    Finish(task, CefString());
  }
}

void CWechatFileUploader::OnUploadResult(const HttpResponse& response, TaskIterator task) {
  const Json::Value root = AnswerObject(response);
  CefString address;
  if (root.isObject() && IsZero(root["code"]) && root["data"].isObject() && IsText(root["data"], "access_url")) {
    address = root["data"]["access_url"].asString();
  }
  if (address.empty()) LOG(WARNING) << "file upload: no file address (code " << response.code << ")";
  Finish(task, address);
}

void CWechatFileUploader::Finish(TaskIterator task, const CefString& address) {
  // Copied first because the erase ends the iterator; the delegate then finds no task left and
  // gets the signature request's id as the upload id.
  const WechatUploadTask done = *task;
  m_tasks.erase(task);
  if (done.delegate) done.delegate->OnUploadComplete(done.path, done.ticketRequestId, address, !address.empty());
}
