// Jump to a message: opens its chat, scrolls the chat to it and marks its bubble.
'use strict';

var wechat = require('./wechat.js');

var FIND_DELAY_MS = 10;
var MARK_DELAY_MS = 100;
var MARK_COLOUR = '#FFFD38';

function WxJumpChatPosition(json) {
  var values = wechat.parseValues('WxJumpChatPosition', json);
  if (!values) return;
  var userNames = values.UserName && wechat.contactOf(values.UserName)
    ? [values.UserName]
    : wechat.userNamesOf(wechat.contactsNamed(values.NickName, values.RemarkName, true));
  if (!userNames.length) {
    wechat.recv({ type: 'WxJumpError', values: { contact: false, position: false } });
    window.alert('未找到对应联系人,请手动查找');
    return;
  }
  if (!wechat.openChats('WxJumpChatPosition', userNames)) return;
  var userName = userNames[userNames.length - 1];
  var msgId = String(values.MsgId);
  setTimeout(function () {
    var msg = ((window._chatContent || {})[userName] || []).filter(function (m) { return String(m.MsgId) === msgId; })[0];
    if (!msg) {
      wechat.recv({ type: 'WxJumpError', values: { contact: true, position: false } });
      return;
    }
    var $ = window.jQuery;
    var area = $('.box_bd.chat_bd.scroll-content');
    if (!area.length) {
      wechat.note('WxJumpChatPosition: the chat area is not shown; not scrolled');
      return;
    }
    area.scrollTop(msg._offsetTop);
    setTimeout(function () {
      $('.bubble.js_message_bubble').filter(function () {
        var cm = $(this).data('cm');
        return cm && String(cm.msgId) === msgId;
      }).css('background-color', MARK_COLOUR);
    }, MARK_DELAY_MS);
  }, FIND_DELAY_MS);
}

exports.WxJumpChatPosition = WxJumpChatPosition;
