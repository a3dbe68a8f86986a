// Events native code sends to the workbench page ("client:on:<name>" process
// messages to its render process). Without a browser they are dropped.
#pragma once

#include "include/cef_base.h"

class IClientHandlerOperationInterface {
 public:
  // "logined" {"uin", "nick", "face_url"}.
  virtual void SendLogined(const CefString& uin, const CefString& nick, const CefString& faceUrl) = 0;
  // "changeDialog" with the dialog id.
  virtual void SendChangeDialog(int dialogId) = 0;
  // "baseInfo": the page answers with its login.
  virtual void SendBaseInfo() = 0;
  // "getRobotReply" with the reply text; the dialog id is not sent.
  virtual void SendRobotReply(int dialogId, const CefString& reply) = 0;
  // "loginOut" {"uin"}.
  virtual void SendLoginOut(const CefString& uin) = 0;
  // "updateWechats" with the WeChat list as JSON text.
  virtual void SendUpdateWechats(const CefString& json) = 0;
  // "updateReplyList" with the mention list as JSON text.
  virtual void SendUpdateReplyList(const CefString& json) = 0;
  // "setMute" {"IsMute"}.
  virtual void SendSetMute(bool mute) = 0;
  // "clickBalloonTip" with the groupId of the notification.
  virtual void SendClickBalloonTip(int groupId) = 0;
  // "clickIncomingCallTip" {"action"}: 1 answer, 2 reject, 0 body click.
  virtual void SendClickIncomingCallTip(int action) = 0;
  // "switchToServer".
  virtual void SendSwitchToServer() = 0;
  virtual ~IClientHandlerOperationInterface() {}
};
