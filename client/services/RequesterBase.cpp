#include "services/RequesterBase.h"

#include <json/reader.h>

#include <memory>

#include "app/MainContext.h"
#include "services/HttpClient.h"

// Its exceptions (nesting too deep) count as a text that does not parse.
bool ParseJson(const std::string& text, Json::Value* root) {
  // The settings are made once; a reader keeps state, so each parse has its own.
  static const Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const Json::Exception&) {
    return false;
  }
}

bool IsJsonInt(const Json::Value& value) {
  return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt();
}

CRequesterBase::~CRequesterBase() {
  if (m_client) m_client->CancelReceiver(this);
}

int CRequesterBase::Send(const HttpRequest& request) {
  if (!m_client) m_client = CMainContext::GetInstance()->m_pHttpClient;
  return m_client ? m_client->Request(request, this) : 0;
}

void CRequesterBase::OnRequestComplete(int id, const HttpResponse* response) {
  Json::Value answer;
  if (response->code == 0 && ParseJson(response->body, &answer)) {
    OnResponse(id, true, answer);
  } else {
    OnResponse(id, false, Json::Value());
  }
}
