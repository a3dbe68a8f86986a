// The asynchronous HTTP/FTP client as its users see it.
#pragma once

#include <string>

enum HttpRequestType : int {
  REQUEST_GET = 0,
  REQUEST_JSON_POST = 2,
  REQUEST_DOWNLOAD = 3,
  REQUEST_UPLOAD_FORM = 4,
  REQUEST_FTP_UPLOAD = 5,
};

struct HttpRequest {
  std::string url;  // the full address, query included
  HttpRequestType type = REQUEST_GET;
  int timeout = 0;    // seconds, FTP server-response limit; 0 = none
  std::string post;   // JSON body of REQUEST_JSON_POST
  std::wstring file;  // local file of a download or an upload
  std::wstring md5;   // expected MD5 of a download (hex); empty = no check
};

struct HttpResponse {
  int code = 2;         // 0 success, 1 answer of 102400 bytes or more, 2 transfer failed or not run
  int elapsedMs = -1;   // -1 when no transfer was made
  std::string body;     // in-memory answers only
};

class IAsyncHttpClient {
 public:
  class IEventReceiver {
   public:
    virtual ~IEventReceiver() = default;
    // On the user-interface thread; response is valid during the call only.
    virtual void OnRequestComplete(int id, const HttpResponse* response) = 0;
  };

  virtual ~IAsyncHttpClient() = default;
  // The request id, 0 when the request did not start.
  virtual int Request(const HttpRequest& request, IEventReceiver* receiver) = 0;
  // Running requests of that receiver complete without a callback.
  virtual void CancelReceiver(IEventReceiver* receiver) = 0;
};
