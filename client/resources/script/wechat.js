// Entry module: reads the web WeChat page model, reports logins, chat
// switches, unread counts and new messages to the client, and carries out the
// client's commands. Other modules reach the page through its exports, so they
// are added to `exports` and never replace it.
'use strict';

var config = require('./config.js');
var style = require('./style.js');
var jump = require('./jumpChatPosition.js');
var assistant = require('./massAssistant.js');

var RETRY_MS = 300;
var FILE_HELPER = 'filehelper';
var FILE_HELPER_NICK = '文件传输助手';
var SPACER_PATH = '/zel/dist/fixed/img/spacer.gif';

var ownUin = '';
var scopes = {};
var lastNoticeCount = 0;
var downloadLink = null;

// Sends a report to the client: through cefQuery, or with render set to the
// render process's rendereRecvFunc.
function recv(message, render) {
  var text = typeof message === 'string' ? message : JSON.stringify(message);
  if (render) {
    window.rendereRecvFunc(text);
    return;
  }
  window.cefQuery({
    request: text,
    persistent: true,
    onSuccess: function (answer) { console.log(answer); },
    onFailure: function (code, message) { console.log('query failed: ' + code + ' ' + message); }
  });
}

function getUin() {
  return ownUin;
}

// Head images and media of the page are kept relative to its origin.
function absolute(address) {
  if (!address) return '';
  return /^https?:\/\//i.test(address) ? address : location.origin + address;
}

// Markup written by other users is parsed only in an inert document: no
// script runs and nothing loads there.
var inertDocument = document.implementation.createHTMLDocument('');

function parseInert(html) {
  var template = inertDocument.createElement('template');
  template.innerHTML = html == null ? '' : String(html);
  return template;
}

function each(list, fn) {
  Array.prototype.forEach.call(list, fn);
}

// The text of markup such as a name with emoji, parsed inertly.
function nameText(html) {
  return parseInert(clean(html)).content.textContent;
}

// Emoji images point at the service's spacer image and emoji spans lose
// their content; both get the class "emojiClass".
function clean(html) {
  var template = parseInert(html);
  var content = template.content;
  each(content.querySelectorAll('img[text]'), function (img) {
    img.removeAttribute('text');
    img.setAttribute('src', config.staticHost + SPACER_PATH);
    img.setAttribute('class', (img.getAttribute('class') || '') + ' emojiClass');
  });
  each(content.querySelectorAll('span'), function (span) {
    var empty = inertDocument.createElement('span');
    empty.setAttribute('class', (span.getAttribute('class') || '') + ' emojiClass');
    span.parentNode.replaceChild(empty, span);
  });
  return template.innerHTML;
}

// WeChat ends a mention with U+2005; "@" + name counts only before that, a
// space or the end of the text, so "@Al" is no mention inside "@Alice".
function mentionTest(text, name) {
  var template = parseInert(text);
  each(template.content.querySelectorAll('img'), function (img) {
    var span = inertDocument.createElement('span');
    if (img.hasAttribute('class')) span.setAttribute('class', img.getAttribute('class'));
    img.parentNode.replaceChild(span, img);
  });
  var html = template.innerHTML;
  var mention = '@' + name;
  var found = false;
  var rest = '';
  var from = 0;
  for (var at = name ? html.indexOf(mention) : -1; at >= 0; at = html.indexOf(mention, at + 1)) {
    var next = html.charAt(at + mention.length);
    if (next !== '' && next !== '\u2005' && next !== ' ') continue;
    found = true;
    rest += html.slice(from, at);
    from = at + mention.length;
  }
  return { isAit: found, exAitMsg: rest + html.slice(from) };
}

function contactOf(userName) {
  var contacts = window._contacts || {};
  return Object.prototype.hasOwnProperty.call(contacts, userName) ? contacts[userName] : undefined;
}

function displayName(contact) {
  return typeof contact.getDisplayName === 'function' ? contact.getDisplayName() : '';
}

function nickOf(contact) {
  return contact.NickName || displayName(contact);
}

function memberOf(group, userName) {
  var members = (group && group.MemberList) || [];
  for (var i = 0; i < members.length; i++) {
    if (members[i].UserName === userName) return members[i];
  }
  return undefined;
}

function userNamesOf(contacts) {
  return contacts.map(function (contact) { return contact.UserName; });
}

// Contacts by nick name (or display name) and remark name, each as the page
// has it or as it was reported (cleaned); with remarkMayBeEmpty a contact
// without a remark name matches any remark.
function contactsNamed(nick, remark, remarkMayBeEmpty) {
  var contacts = window._contacts || {};
  function same(name, wanted) {
    return name === wanted || clean(name) === wanted;
  }
  return Object.keys(contacts).map(function (userName) { return contacts[userName]; }).filter(function (contact) {
    var contactRemark = contact.RemarkName || '';
    return same(nickOf(contact), nick) && (same(contactRemark, remark || '') || (remarkMayBeEmpty && !contactRemark));
  });
}

function scopeOf(selector) {
  var element = document.querySelector(selector);
  return element ? window.angular.element(element).scope() : undefined;
}

function lookUpScopes() {
  scopes.editArea = scopeOf('#editArea');
  scopes.chatList = scopeOf('.chat_list');
  scopes.body = scopeOf('body');
  scopes.contactList = scopeOf('.contact_list');
  scopes.chatBd = scopeOf('.chat_bd');
}

function service(name) {
  return window.angular.element(document.getElementById('editArea')).injector().get(name);
}

// Runs a digest unless one is running already (page functions may be called
// from inside one).
function digest(scope) {
  if (!scope.$root.$$phase) scope.$apply();
}

function replaceScreenShot() {
  if (!scopes.editArea) return;
  scopes.editArea.screenShot = function () {
    document.getElementById('editArea').focus();
    recv({ type: 'WxScreenshot' });
  };
}

function reportLogin() {
  if (scopes.body.isUnLogin !== false) return;
  var account = scopes.body.account;
  if (!account) {
    setTimeout(reportLogin, RETRY_MS);
    return;
  }
  ownUin = String(account.Uin);
  recv({ type: 'Wxlogin', values: { uin: ownUin, nick: clean(account.NickName), headImg: absolute(account.HeadImgUrl) } });
  recv({ type: 'WxUin', values: { uin: ownUin } }, true);
}

function reportLogout() {
  recv(JSON.stringify({ type: 'WxloginOut', values: { uin: ownUin } }));
}

function onLoginChange(isUnLogin, before) {
  if (isUnLogin === false) reportLogin();
  else if (isUnLogin === true && before !== true) reportLogout();
}

function onContactSwitch(userName) {
  if (!userName) return;
  var values;
  if (userName === FILE_HELPER) {
    var chat = (scopes.chatList.chatList || []).filter(function (c) { return c.UserName === FILE_HELPER; })[0];
    values = {
      NickName: FILE_HELPER_NICK, Uin: ownUin, Sex: 0, City: '', Province: '', UserName: FILE_HELPER,
      RemarkName: '', HeadImgUrl: absolute(chat && chat.HeadImgUrl)
    };
  } else {
    var contact = contactOf(userName);
    if (!contact) return;
    values = {
      NickName: clean(nickOf(contact)), Uin: ownUin, Sex: Number(contact.Sex) || 0,
      City: contact.City || '', Province: contact.Province || '', UserName: contact.UserName,
      RemarkName: clean(contact.RemarkName), HeadImgUrl: absolute(contact.HeadImgUrl)
    };
  }
  recv({ type: 'WxSwitchContacts', values: values });
}

function onChatListChange(chatList) {
  var count = 0;
  (chatList || []).forEach(function (chat) { count += Number(chat.NoticeCount) || 0; });
  if (count === 0 || count === lastNoticeCount) return;
  lastNoticeCount = count;
  recv({ type: 'WxNoticeCount', values: { count: count } });
}

// The digest of a group message from someone else starts with the sender's
// name and a colon.
function digestOf(msg, isChatRoom) {
  var text = msg.MMDigest == null ? '' : String(msg.MMDigest);
  if (isChatRoom && !msg.MMIsSend) {
    var colon = text.indexOf(':');
    if (colon >= 0) text = text.slice(colon + 1);
  }
  return text;
}

function mediaAddress(getter, msgId) {
  var chatBd = scopes.chatBd;
  return chatBd && typeof chatBd[getter] === 'function' ? chatBd[getter](msgId) : '';
}

function typeAndContent(msg, digest) {
  switch (msg.MsgType) {
    case 34:
      return ['voice', absolute(mediaAddress('getMsgVideo', msg.MsgId).replace('webwxgetvideo', 'webwxgetvoice'))];
    case 3:
    case 47:
      return ['img', absolute(mediaAddress('getMsgImg', msg.MsgId))];
    case 49:
      if (msg.AppMsgType === 5) return ['text', clean((msg.MMDigest || '') + (msg.Url || ''))];
      return ['file', msg.MMAppMsgDownloadUrl || ''];
    case 1:
      return ['text', clean((msg.MMLocationDesc ? '[位置信息]：' : '') + digest)];
    case 42:
      return ['text', clean('[名片推荐消息]：' + digest)];
    default:
      return ['text', clean(digest)];
  }
}

// One "WxGotMsg" entry; a chat or partner missing from _contacts gives empty
// names, so that the message still reaches the client.
function messageEntry(chatUserName, msg) {
  var isChatRoom = !!msg.MMIsChatRoom;
  var digest = digestOf(msg, isChatRoom);
  var content = typeAndContent(msg, digest);
  var chat = contactOf(chatUserName) || {};
  var entry = {
    ReceivedTime: Date.now(),
    MsgType: content[0],
    MsgContent: content[1],
    IsChatRoom: isChatRoom,
    MsgId: msg.MsgId,
    Uin: ownUin,
    ToUserName: isChatRoom ? chatUserName : msg.ToUserName,
    WxMsgType: msg.MsgType,
    CreateTime: msg.CreateTime,
    IsSend: !!msg.MMIsSend,
    HeadImgUrl: absolute(chat.HeadImgUrl)
  };
  if (isChatRoom) {
    entry.RemarkName = clean(chat.RemarkName);
    entry.NickName = clean(nickOf(chat));
    var sender = memberOf(chat, msg.MMActualSender);
    entry.GroupNick = sender ? clean(sender.DisplayName || sender.NickName) : '系统消息';
    entry.GroupHeadImgUrl = sender ? absolute(sender.HeadImgUrl || (contactOf(sender.UserName) || {}).HeadImgUrl) : '';
    var account = scopes.body.account || {};
    var own = memberOf(chat, account.UserName);
    if (own) {
      var ownName = own.DisplayName || account.NickName || '';
      entry.OwnNick = clean(ownName);
      if (msg.MsgType === 1) {
        var mention = mentionTest(digest, ownName);
        entry.isAit = mention.isAit;
        entry.exAitMsg = mention.exAitMsg;
      }
    }
  } else {
    var partnerName = msg.MMIsSend ? msg.ToUserName : msg.FromUserName;
    var partner = contactOf(partnerName) || {};
    var fileHelper = partnerName === FILE_HELPER;
    entry.RemarkName = fileHelper ? '' : clean(partner.RemarkName);
    entry.NickName = fileHelper ? FILE_HELPER_NICK : clean(nickOf(partner));
    entry.FromUserName = msg.FromUserName;
  }
  if (content[0] === 'file') {
    entry.FileName = msg.FileName;
    entry.FileSize = Number(msg.FileSize);
  }
  if (msg.MsgType === 34) entry.VoiceLength = Number(msg.VoiceLength);
  return entry;
}

// Messages that finished sending (MMStatus now 2) and new received ones
// (Status 3 or 4); each message is taken once per change.
function onChatContentChange(content, before) {
  var entries = [];
  var chats = Object.keys(content || {});
  for (var c = 0; c < chats.length; c++) {
    var chatUserName = chats[c];
    var list = content[chatUserName] || [];
    var previous = before && before[chatUserName];
    if (previous && list.length < previous.length) break;
    var taken = [];
    list.forEach(function (msg, i) {
      var old = previous && previous[i];
      if (msg.MMStatus === 2 && (!old || old.MMStatus !== 2)) taken.push(msg);
    });
    if (!previous || list.length !== previous.length) {
      list.slice(previous ? previous.length : 0).forEach(function (msg) {
        if ((msg.Status === 3 || msg.Status === 4) && taken.indexOf(msg) < 0) taken.push(msg);
      });
    }
    taken.forEach(function (msg) { entries.push(messageEntry(chatUserName, msg)); });
  }
  if (entries.length) recv({ type: 'WxGotMsg', values: entries });
}

function watchLogoutMenu() {
  var main = document.querySelector('.main') || document.body;
  main.addEventListener('click', function (event) {
    var item = event.target.closest && event.target.closest('#mmpop_system_menu li');
    if (item && !item.nextElementSibling) reportLogout();
  }, true);
}

// Opens each chat as a double click in the contact list does; the last one
// stays open.
function openChats(userNames) {
  userNames.forEach(function (userName) { scopes.contactList.dblclick(userName); });
  digest(scopes.chatList);
}

function insertText(text) {
  scopes.editArea.insertToEditArea(text);
  document.getElementById('editArea').focus();
}

function WxinsertText(json) {
  insertText(JSON.parse(json).txt);
}

function WxClickSendMsg(json) {
  insertText(JSON.parse(json).txt);
  document.querySelector('.btn.btn_send').click();
}

function WxRobotSendMsg(json) {
  var values = JSON.parse(json);
  var chatFactory = service('chatFactory');
  var msg = chatFactory.createMessage({ MsgType: 1, Content: values.text });
  msg.ToUserName = values.ToUserName;
  chatFactory.appendMessage(msg);
  chatFactory.sendMessage(msg);
  digest(scopes.body);
}

function WxItemClick(json) {
  var values = JSON.parse(json);
  openChats(values.ToUserName ? [values.ToUserName] : userNamesOf(contactsNamed(values.NickName, values.RemarkName, true)));
}

// Downloads through the page, with its cookies; only web addresses are followed.
function KSdownload(address) {
  var url;
  try {
    url = new URL(String(address), location.href);
  } catch (e) {
    url = null;
  }
  if (!url || (url.protocol !== 'http:' && url.protocol !== 'https:')) {
    console.log('KSdownload: not a web address: ' + address);
    return;
  }
  if (!downloadLink) {
    downloadLink = document.createElement('a');
    downloadLink.className = 'downloadImg';
    downloadLink.setAttribute('download', '');
    downloadLink.style.display = 'none';
    document.body.appendChild(downloadLink);
  }
  downloadLink.href = url.href;
  recv({ type: 'WxDownload', values: { url: String(address) } });
  downloadLink.click();
}

function registerPageFunctions() {
  if (typeof window.registerKsFunc !== 'function') return;
  [WxinsertText, KSdownload, WxClickSendMsg, WxItemClick, WxRobotSendMsg, jump.WxJumpChatPosition]
    .forEach(function (fn) { window.registerKsFunc(fn); });
  window.registerKsFunc('massOrderList', assistant.massOrderList);
  window.registerKsFunc('cefMassSend', assistant.cefMassSend);
}

function start() {
  if (window.angular) lookUpScopes();
  if (!scopes.body || !scopes.chatList) {
    setTimeout(start, RETRY_MS);
    return;
  }
  style.install();
  scopes.body.$on('$viewContentLoaded', function () {
    lookUpScopes();
    replaceScreenShot();
  });
  replaceScreenShot();
  scopes.body.chatContent = window._chatContent;
  scopes.body.$watch('isUnLogin', onLoginChange);
  scopes.chatList.$watch('currentUserName', onContactSwitch);
  scopes.chatList.$watch('chatList', onChatListChange, true);
  scopes.body.$watch('chatContent', onChatContentChange, true);
  watchLogoutMenu();
  assistant.start();
  registerPageFunctions();
  digest(scopes.body);
}

exports.recv = recv;
exports.getUin = getUin;
exports.nameText = nameText;
exports.service = service;
exports.nickOf = nickOf;
exports.contactOf = contactOf;
exports.contactsNamed = contactsNamed;
exports.userNamesOf = userNamesOf;
exports.openChats = openChats;
exports.WxRobotSendMsg = WxRobotSendMsg;

window.recv = recv;
start();
