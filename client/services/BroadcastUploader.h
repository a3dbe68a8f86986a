// Reports a finished group send of a web-WeChat window.
#pragma once

#include "include/internal/cef_string.h"
#include "services/UploaderBase.h"

class CBroadcastUploader : public CUploaderBase {
 public:
  using CUploaderBase::CUploaderBase;

  // send_ts: the send time in seconds; send_user_num: the number of recipients.
  // 1 when the report went out: only while logged in and when both are 1 or more.
  int Upload(const CefString& uin, int send_ts, int send_user_num);
};
