// Fetches files through the web-WeChat page and uploads them to the service's
// file store, reporting each by its download id.
#pragma once

#include <cstdint>

#include "include/internal/cef_string.h"

// Content of a media message whose file could not be uploaded.
inline const char* const UPLOAD_FAILED_TEXT = "[上传文件失败，可能是因为文件过大，请在手机查看]";

// What the processor needs of the account that owns it.
class IWechatFileOwner {
 public:
  virtual ~IWechatFileOwner() = default;
  // Once per download that started: address is the uploaded address (empty on
  // failure, success then false), path the local file (empty when the
  // download failed).
  virtual void OnFileProcessed(int32_t downloadId, bool success, const CefString& address,
                               const CefString& path) = 0;
};
