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
  // Each query is answered once; a persistent one would stay open in the
  // router until the page unloads.
  window.cefQuery({
    request: text,
    persistent: false,
    onSuccess: function (answer) { console.log(answer); },
    onFailure: function (code, message) { console.log('query failed: ' + code + ' ' + message); }
  });
}

function getUin() {
  return ownUin;
}

// Head images and media of the page are kept relative to its origin; an
// address without a scheme ("//host/x") is taken as https.
function absolute(address) {
  if (!address) return '';
  address = String(address);
  if (/^https?:\/\//i.test(address)) return address;
  if (address.indexOf('//') === 0) return 'https:' + address;
  return location.origin + address;
}

// Notes in the page console why a page function or a report did nothing.
function note(text) {
  console.log('zel: ' + text);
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
  var text = html == null ? '' : String(html);
  // Without markup, entities or characters the parser rewrites, the text
  // comes back unchanged.
  if (!/[<>&\u00a0\r\0]/.test(text)) return text;
  var template = parseInert(text);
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

// "@" + name is a mention when the name ends there: the end of the text, white
// space (WeChat puts U+2005 after a mention), markup, an entity or
// punctuation follows; "@Al" is no mention inside "@Alice" or "@Al2".
var MENTION_END = /^(?:$|[\s<&]|\p{P})/u;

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
    if (!MENTION_END.test(html.slice(at + mention.length, at + mention.length + 2))) continue;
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

// Contacts with their names as the page has them and as they were reported
// (cleaned), each name cleaned once; named() finds contacts by nick name (or
// display name) and remark name, in the page's order; with remarkMayBeEmpty a
// contact without a remark name matches any remark.
function contactIndex() {
  var contacts = window._contacts || {};
  var entries = Object.keys(contacts).map(function (userName) {
    var contact = contacts[userName];
    var nick = nickOf(contact) || '';
    var remark = contact.RemarkName || '';
    return { contact: contact, nicks: [nick, clean(nick)], remarks: [remark, remark && clean(remark)] };
  });
  return {
    named: function (nick, remark, remarkMayBeEmpty) {
      remark = remark || '';
      return entries.filter(function (entry) {
        return entry.nicks.indexOf(nick) >= 0 &&
          (entry.remarks.indexOf(remark) >= 0 || (remarkMayBeEmpty && !entry.remarks[0]));
      }).map(function (entry) { return entry.contact; });
    }
  };
}

function contactsNamed(nick, remark, remarkMayBeEmpty) {
  return contactIndex().named(nick, remark, remarkMayBeEmpty);
}

function scopeOf(selector) {
  var element = document.querySelector(selector);
  return element ? window.angular.element(element).scope() : undefined;
}

// The input box, contact list and chat area come and go with the page's
// views. The body and the chat list, which the watches hang on, are kept when
// they are not found; so are the chat area's media-address functions (they
// depend on the message id only).
function lookUpScopes() {
  scopes.editArea = scopeOf('#editArea');
  scopes.chatList = scopeOf('.chat_list') || scopes.chatList;
  scopes.body = scopeOf('body') || scopes.body;
  scopes.contactList = scopeOf('.contact_list');
  lookUpChatArea();
}

function lookUpChatArea() {
  var chatBd = scopeOf('.chat_bd');
  if (chatBd && typeof chatBd.getMsgImg === 'function' && typeof chatBd.getMsgVideo === 'function') {
    scopes.media = { getMsgImg: chatBd.getMsgImg, getMsgVideo: chatBd.getMsgVideo };
  }
}

// The application's injector: the input box's, else the one of the
// application's root element (the chat view may not be shown).
function injector() {
  var angular = window.angular;
  if (!angular) return undefined;
  var elements = [document.getElementById('editArea'),
    document.querySelector('[ng-app], [data-ng-app], [x-ng-app], .ng-scope'), document.body];
  for (var i = 0; i < elements.length; i++) {
    var found = elements[i] && angular.element(elements[i]).injector();
    if (found) return found;
  }
  return undefined;
}

// A page service, or undefined (with a note) when the page has none.
function service(name) {
  var found;
  try {
    var $injector = injector();
    found = $injector && $injector.has(name) ? $injector.get(name) : undefined;
  } catch (e) {
    found = undefined;
  }
  if (!found) note('the page service ' + name + ' is not available');
  return found;
}

// Runs a digest unless one is running already (page functions may be called
// from inside one).
function digest(scope) {
  if (scope && !scope.$root.$$phase) scope.$apply();
}

function replaceScreenShot() {
  if (!scopes.editArea) return;
  scopes.editArea.screenShot = function () {
    document.getElementById('editArea').focus();
    recv({ type: 'WxScreenshot' });
  };
}

// The page may hold an empty account until its login data arrives: the
// login is reported once the uin is there (a number as its decimal text).
function uinOf(account) {
  var uin = account && account.Uin;
  if (typeof uin === 'number') return Number.isSafeInteger(uin) && uin > 0 ? String(uin) : '';
  return typeof uin === 'string' && /^\d+$/.test(uin) ? uin : '';
}

// Calls fn again after 300 ms, once however often it is asked for meanwhile.
var retries = {};

function retryLater(name, fn) {
  if (retries[name]) return;
  retries[name] = setTimeout(function () {
    retries[name] = null;
    fn();
  }, RETRY_MS);
}

function reportLogin() {
  if (scopes.body.isUnLogin !== false) return;
  var account = scopes.body.account;
  var uin = uinOf(account);
  if (!uin) {
    retryLater('login', reportLogin);
    return;
  }
  ownUin = uin;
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

// Pictures and voice notes have their address from the chat area.
function needsChatArea(msg) {
  return msg.MsgType === 34 || msg.MsgType === 3 || msg.MsgType === 47;
}

function mediaAddress(getter, msgId) {
  return String(scopes.media[getter](msgId) || '');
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
function messageEntry(chatUserName, msg, receivedTime) {
  var isChatRoom = !!msg.MMIsChatRoom;
  var digest = digestOf(msg, isChatRoom);
  var content = typeAndContent(msg, digest);
  var chat = contactOf(chatUserName) || {};
  var entry = {
    ReceivedTime: receivedTime,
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
    entry.FileSize = Number(msg.FileSize) || 0;
  }
  if (msg.MsgType === 34) entry.VoiceLength = Number(msg.VoiceLength) || 0;
  return entry;
}

// Pictures and voice notes taken while the chat area was never shown wait
// for it: their address comes from its functions.
var held = [];

// Also looked for every 300 ms while messages wait, in case the page shows
// the chat area without a view load.
function reportHeld() {
  if (!held.length) return;
  if (!scopes.media) lookUpChatArea();
  if (!scopes.media) {
    retryLater('held', reportHeld);
    return;
  }
  var entries = held.map(function (h) { return messageEntry(h.chat, h.msg, h.receivedTime); });
  held = [];
  recv({ type: 'WxGotMsg', values: entries });
}

// Messages that finished sending (MMStatus now 2) and new received ones
// (Status 3 or 4); each message is taken once per change.
function onChatContentChange(content, before) {
  var entries = [];
  var now = Date.now();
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
    taken.forEach(function (msg) {
      if (needsChatArea(msg) && !scopes.media) {
        note('message ' + msg.MsgId + ' is reported once the chat area is shown');
        held.push({ chat: chatUserName, msg: msg, receivedTime: now });
        return;
      }
      entries.push(messageEntry(chatUserName, msg, now));
    });
  }
  if (entries.length) recv({ type: 'WxGotMsg', values: entries });
  reportHeld();
}

function watchLogoutMenu() {
  var main = document.querySelector('.main') || document.body;
  main.addEventListener('click', function (event) {
    var item = event.target.closest && event.target.closest('#mmpop_system_menu li');
    if (item && !item.nextElementSibling) reportLogout();
  }, true);
}

// The JSON object a page function was called with, or null (with a note).
function parseValues(name, json) {
  var values = null;
  try {
    values = JSON.parse(json);
  } catch (e) {
    values = null;
  }
  if (!values || typeof values !== 'object') {
    note(name + ': not a JSON object');
    return null;
  }
  return values;
}

// Opens each chat as a double click in the contact list does; the last one
// stays open. False (with a note) when the contact list is not shown.
function openChats(name, userNames) {
  var contactList = scopes.contactList;
  if (!contactList || typeof contactList.dblclick !== 'function') {
    note(name + ': the contact list is not shown; no chat opened');
    return false;
  }
  userNames.forEach(function (userName) { contactList.dblclick(userName); });
  digest(scopes.chatList);
  return true;
}

// Text into the input box at its caret; nothing (with a note) while the chat
// view with the input box is not shown.
function insertText(name, text) {
  if (typeof text !== 'string') {
    note(name + ': no text; nothing inserted');
    return false;
  }
  var editArea = document.getElementById('editArea');
  var scope = scopes.editArea;
  if (!editArea || !scope || typeof scope.insertToEditArea !== 'function') {
    note(name + ': the input box is not shown; nothing inserted');
    return false;
  }
  scope.insertToEditArea(text);
  editArea.focus();
  return true;
}

function WxinsertText(json) {
  var values = parseValues('WxinsertText', json);
  if (values) insertText('WxinsertText', values.txt);
}

function WxClickSendMsg(json) {
  var values = parseValues('WxClickSendMsg', json);
  if (!values || !insertText('WxClickSendMsg', values.txt)) return;
  var send = document.querySelector('.btn.btn_send');
  if (send) send.click();
  else note('WxClickSendMsg: no send button; the text stays in the input box');
}

// Sends a text to a chat through the page's chat service, without opening
// the chat. False (with a note) when the text or user name is missing or the
// page has no chat service.
function robotSend(text, userName) {
  if (typeof userName !== 'string' || !userName || typeof text !== 'string' || !text) {
    note('WxRobotSendMsg: no text or user name; nothing sent');
    return false;
  }
  var chatFactory = service('chatFactory');
  if (!chatFactory) {
    note('WxRobotSendMsg: nothing sent to ' + userName);
    return false;
  }
  var msg = chatFactory.createMessage({ MsgType: 1, Content: text });
  msg.ToUserName = userName;
  chatFactory.appendMessage(msg);
  chatFactory.sendMessage(msg);
  digest(scopes.body);
  return true;
}

function WxRobotSendMsg(json) {
  var values = parseValues('WxRobotSendMsg', json);
  if (values) robotSend(values.text, values.ToUserName);
}

function WxItemClick(json) {
  var values = parseValues('WxItemClick', json);
  if (!values) return;
  openChats('WxItemClick',
    values.ToUserName ? [values.ToUserName] : userNamesOf(contactsNamed(values.NickName, values.RemarkName, true)));
}

// Downloads through the page, with its cookies; only web addresses are followed.
function KSdownload(address) {
  if (typeof address !== 'string' || !address) {
    note('KSdownload: no address');
    return;
  }
  var url;
  try {
    url = new URL(address, location.href);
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
    reportHeld();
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
exports.robotSend = robotSend;
exports.parseValues = parseValues;
exports.note = note;
exports.contactIndex = contactIndex;

window.recv = recv;
start();
