// What the WeChat window does in its page: each operation sends the page a
// "wechat:on:<function>" message; nothing is sent while there is no browser.
#pragma once

#include "include/cef_base.h"

class IWechatHandlerOperationInterface {
 public:
  // Only when the current chat has that dialog id.
  virtual void InsertText(int dialog_id, const CefString& text) = 0;
  virtual void Download(const CefString& url) = 0;
  virtual void RobotSendMsg(const CefString& user_name, const CefString& text) = 0;
  virtual void ClickItemByName(const CefString& nick_name, const CefString& remark_name) = 0;
  virtual void ClickItemByUserName(const CefString& user_name) = 0;
  virtual void SendReply(int dialog_id, const CefString& text, bool is_robot) = 0;
  virtual void JumpChatPosition(const CefString& user_name,
                                const CefString& msg_id,
                                const CefString& nick_name,
                                const CefString& remark_name) = 0;
  virtual void TickTock() = 0;

 protected:
  ~IWechatHandlerOperationInterface() = default;
};
