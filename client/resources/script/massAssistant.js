// Group-message assistant: the "群发助手" entry of the page's menu, the task
// list, the edit, recipient and schedule dialogs, and one text sent to many
// chats one after another. Texts of the page model and of the task store
// (names, task names, messages) enter the dialogs only as text.
'use strict';

var wechat = require('./wechat.js');
var flatpickr = require('flatpickr');
var Mandarin = require('flatpickr/dist/l10n/zh.js').Mandarin;

var ONCE_FORMAT = 'Y-m-d H:i:S';
var WEEKLY_FORMAT = 'H:i:S';
var SEARCH_DELAY_MS = 200;
var TIP_REMOVE_MS = 3000;
var MIN_LEAD_SECONDS = 60;
var MIN_INTERVAL_SECONDS = 2;
var MAX_INTERVAL_SECONDS = 10;
var WEEKDAYS = ['一', '二', '三', '四', '五', '六', '日'];

var $;
var tipCount = 0;
var pickers = [];
// The open edit dialog and its fields, or null.
var edit = null;
var state = {
  selected: [],
  selectedBefore: [],
  contacts: [],
  groups: [],
  tab: 0,
  shown: null,
  task: null,
  schedule: null,
  tasks: []
};

function el(tag, className, text) {
  var element = $(document.createElement(tag));
  if (className) element.addClass(className);
  if (text !== undefined) element.text(text);
  return element;
}

function button(text, className, onClick) {
  return el('button', 'mass_btn ' + className, text).attr('type', 'button').on('click', onClick);
}

function row(label) {
  var line = el('div', 'mass_row');
  if (label) line.append(el('span', 'mass_label', label));
  return line;
}

function dialog(title, className, onClose) {
  var mask = el('div', 'mass_mask mass_part');
  var box = el('div', 'mass_dialog mass_part ' + className);
  var body = el('div', 'mass_dialog_bd');
  var foot = el('div', 'mass_dialog_ft');
  box.append(
    el('div', 'mass_dialog_hd').append(el('span', 'mass_title', title), el('span', 'mass_close', '×').on('click', onClose)),
    body, foot);
  $(document.body).append(mask, box);
  return {
    body: body,
    foot: foot,
    remove: function () { mask.remove(); box.remove(); },
    toggle: function (shown) { mask.toggle(shown); box.toggle(shown); }
  };
}

function destroyPickers() {
  pickers.forEach(function (picker) { picker.destroy(); });
  pickers = [];
}

function closeAll() {
  destroyPickers();
  $('.mass_part').remove();
  edit = null;
}

// Entries of pickContacts with a user name are recipients; the others are
// section headers, whatever their shape.
function isRecipient(entry) {
  return !!entry && typeof entry.UserName === 'string' && entry.UserName !== '';
}

function headerText(entry) {
  return entry && typeof entry.text === 'string' ? entry.text : '';
}

function picked(contactFactory, types) {
  var list;
  try {
    list = contactFactory && contactFactory.pickContacts(types);
  } catch (e) {
    list = null;
  }
  if (Array.isArray(list)) return list;
  wechat.note('the page gave no contacts to pick from');
  return [];
}

function reset() {
  var contactFactory = wechat.service('contactFactory');
  state.selected = [];
  state.selectedBefore = [];
  state.contacts = picked(contactFactory, ['star', 'friend']);
  state.groups = picked(contactFactory, ['chatroom']);
  state.tab = 0;
  state.shown = null;
  state.task = null;
  state.schedule = null;
}

function refuse(text) {
  window.alert(text);
  return false;
}

// A task command to the render process's store; nothing (with a note) before
// the account's uin is known.
function toStore(type, values) {
  if (!wechat.getUin()) {
    wechat.note(type + ': the account has not logged in yet; nothing sent');
    return;
  }
  wechat.recv({ type: type, values: values }, true);
}

function requestList() {
  toStore('WxUpdateGroupMsgTaskList', { uin: wechat.getUin() });
}

function finish() {
  closeAll();
  reset();
  requestList();
}

function isGroup(userName) {
  var contact = wechat.contactOf(userName);
  return !!(contact && contact.MMInChatroom);
}

function isSelected(userName) {
  return state.selected.indexOf(userName) >= 0;
}

function shownName(contact) {
  return wechat.nameText(typeof contact.getDisplayName === 'function' ? contact.getDisplayName() : contact.NickName);
}

// Stored recipients to the page's user names: every contact whose nick name
// and remark name match, in the page's order, each once.
function resolve(recipients) {
  var userNames = [];
  var contacts = wechat.contactIndex();
  (Array.isArray(recipients) ? recipients : []).forEach(function (recipient) {
    if (!recipient || typeof recipient !== 'object') return;
    wechat.userNamesOf(contacts.named(recipient.nick, recipient.remarkName, false)).forEach(function (userName) {
      if (userNames.indexOf(userName) < 0) userNames.push(userName);
    });
  });
  return userNames;
}

// Sends the text to each user name, the first at once and the others one
// interval (2 to 10 seconds) apart, with a progress tip.
function sendToMany(userNames, text, interval) {
  userNames = userNames.filter(function (userName) { return typeof userName === 'string' && userName !== ''; });
  if (typeof text !== 'string' || !text) {
    wechat.note('group send without a message; nothing sent');
    return;
  }
  if (!wechat.service('chatFactory')) {
    wechat.note('group send: the page cannot send now; nothing sent');
    return;
  }
  wechat.recv({
    type: 'WxGroupMsgLog',
    values: { uin: wechat.getUin(), time: Math.floor(Date.now() / 1000), userNum: userNames.length }
  });
  var seconds = Number(interval);
  if (!(seconds >= MIN_INTERVAL_SECONDS)) seconds = MIN_INTERVAL_SECONDS;
  if (seconds > MAX_INTERVAL_SECONDS) seconds = MAX_INTERVAL_SECONDS;
  tipCount += 1;
  var tip = el('div', 'massTip_item').attr('id', 'massTip_' + tipCount).appendTo($('.massTip'));
  var sent = 0;

  function done() {
    tip.text('群发完成');
    setTimeout(function () { tip.remove(); }, TIP_REMOVE_MS);
  }
  function sendNext() {
    wechat.robotSend(text, userNames[sent]);
    sent += 1;
    tip.text('群发中（' + sent + '/' + userNames.length + '）');
  }

  if (!userNames.length) {
    done();
    return;
  }
  sendNext();
  if (userNames.length === 1) {
    done();
    return;
  }
  var timer = setInterval(function () {
    sendNext();
    if (sent < userNames.length) return;
    clearInterval(timer);
    done();
  }, seconds * 1000);
}

function deleteTask(task) {
  state.tasks = state.tasks.filter(function (t) { return t !== task; });
  toStore('WxDeleteGroupMsgTask', { id: task.id, uin: wechat.getUin() });
}

function showTaskList() {
  var list = dialog('群发助手', 'mass_list', function () {
    closeAll();
    reset();
  });
  var rows = el('ul', 'mass_task_list');
  state.tasks.forEach(function (task) {
    var item = el('li', 'mass_task_row').append(
      el('span', 'mass_task_name', (task.taskInfo || {}).taskName),
      button('编辑', 'mass_edit_task', function () { showEditDialog(task); }),
      button('删除', 'mass_btn_danger mass_delete_task', function () {
        item.remove();
        deleteTask(task);
      }));
    rows.append(item);
  });
  list.body.append(
    row().append(el('span', 'mass_task_name', '定时任务'), button('新建群发', 'mass_btn_primary mass_new_task', function () {
      showEditDialog(null);
    })),
    rows);
}

function scheduleOf(role) {
  var schedule = { mode: '', days: [], weeklyTime: '', onceTime: '' };
  if (role && role.repeat) {
    schedule.mode = 'weekly';
    schedule.days = (role.repeat.day || []).map(String);
    schedule.weeklyTime = role.repeat.time || '';
  } else if (role && role.time) {
    schedule.mode = 'once';
    schedule.onceTime = role.time;
  }
  return schedule;
}

function updateSummary() {
  if (!edit) return;
  var groups = state.selected.filter(isGroup).length;
  var contacts = state.selected.length - groups;
  edit.summary.text(state.selected.length ? '已选' + contacts + '个联系人，' + groups + '个群聊' : '');
}

function showEditDialog(task) {
  var info = (task && task.taskInfo) || {};
  state.task = task;
  state.selected = resolve(info.contacts);
  state.schedule = scheduleOf(task && task.role);
  var editDialog = dialog('群发助手', 'mass_edit', function () {
    editDialog.remove();
    edit = null;
    state.task = null;
  });
  var menu = el('ul', 'mass_dropdown_menu').hide().append(el('li', 'mass_schedule', '定时发送').on('click', function () {
    menu.hide();
    showSchedule();
  }));
  edit = {
    dialog: editDialog,
    name: el('input', 'mass_input mass_name')
      .attr({ type: 'text', placeholder: '输入群发任务，最多15个字', maxlength: 15 }).val(info.taskName || ''),
    interval: el('input', 'mass_input mass_interval')
      .attr({ type: 'number', min: MIN_INTERVAL_SECONDS }).val(info.interver != null ? info.interver : MIN_INTERVAL_SECONDS),
    message: el('textarea', 'mass_textarea mass_message').attr('placeholder', '请输入需要群发消息').val(info.msg || ''),
    summary: el('span', 'mass_summary')
  };
  editDialog.body.append(
    row('任务名称').append(edit.name),
    row('接收人').append(button('选择联系人', 'mass_pick', showPicker), edit.summary),
    row('间隔时间').append(edit.interval, el('span', 'mass_unit', '秒'), el('span', 'mass_note', '*群发时间间隔为2-10秒')),
    row('发送消息').append(edit.message));
  editDialog.foot.append(el('div', 'mass_btn_group').append(
    button('立即发送', 'mass_btn_primary mass_send_now', sendNow),
    button('\u25BE', 'mass_dropdown_toggle', function () { menu.toggle(); }),
    menu));
  updateSummary();
}

function validate() {
  if (!edit.message.val().trim()) return refuse('群发话术不可为空');
  if (!edit.name.val().trim()) return refuse('任务名不可为空');
  if (!state.selected.length) return refuse('群发联系人不可为空');
  return true;
}

function intervalValue() {
  var seconds = parseFloat(edit.interval.val());
  return isNaN(seconds) ? MIN_INTERVAL_SECONDS : seconds;
}

function sendNow() {
  if (!validate()) return;
  if (state.task) deleteTask(state.task);
  sendToMany(state.selected.slice(), edit.message.val().trim(), intervalValue());
  window.alert('群发已开始');
  finish();
}

function buildTask(role) {
  var task = {
    taskInfo: {
      taskName: edit.name.val(),
      contacts: state.selected.map(function (userName) {
        var contact = wechat.contactOf(userName) || {};
        return { nick: wechat.nickOf(contact), remarkName: contact.RemarkName || '' };
      }),
      msg: edit.message.val(),
      interver: intervalValue()
    },
    role: role
  };
  if (state.task) task.id = state.task.id;
  task.uin = wechat.getUin();
  return task;
}

function confirmSchedule(form) {
  var schedule = state.schedule;
  var role;
  if (!schedule.mode) return refuse('请选择发送模式');
  if (schedule.mode === 'once') {
    if (!schedule.onceTime) return refuse('请选择单次发送时间');
    var at = flatpickr.parseDate(schedule.onceTime, ONCE_FORMAT);
    if (!at || (at.getTime() - Date.now()) / 1000 < MIN_LEAD_SECONDS) return refuse('所选时间与当前时间间隔至少为一分钟');
    role = { time: schedule.onceTime };
  } else {
    var days = form.days.find('input:checked').map(function () { return this.value; }).get();
    if (!days.length || !schedule.weeklyTime) return refuse('请确认日期和循环发送时间');
    role = { repeat: { day: days, time: schedule.weeklyTime } };
  }
  toStore(state.task ? 'WxEditGroupMsgTask' : 'WxAddGroupMsgTask', buildTask(role));
  finish();
}

function showSchedule() {
  if (!validate()) return;
  var schedule = state.schedule;
  edit.dialog.toggle(false);
  var scheduleDialog = dialog('定时发送', 'mass_schedule_dialog', function () {
    destroyPickers();
    scheduleDialog.remove();
    edit.dialog.toggle(true);
  });
  var form = {
    once: el('input', 'mass_mode_once').attr({ type: 'radio', name: 'mass_mode', value: 'once' }),
    weekly: el('input', 'mass_mode_weekly').attr({ type: 'radio', name: 'mass_mode', value: 'weekly' }),
    onceTime: el('input', 'mass_input mass_once_time').attr({ type: 'text', placeholder: '发送时间' }),
    weeklyTime: el('input', 'mass_input mass_weekly_time').attr({ type: 'text', placeholder: '发送时间' }),
    days: el('span', 'mass_weekdays')
  };
  form.once.prop('checked', schedule.mode === 'once');
  form.weekly.prop('checked', schedule.mode === 'weekly');
  form.once.add(form.weekly).on('change', function () { schedule.mode = this.value; });
  WEEKDAYS.forEach(function (label, i) {
    var value = String(i + 1);
    var box = el('input').attr({ type: 'checkbox', value: value }).prop('checked', schedule.days.indexOf(value) >= 0);
    form.days.append(el('label').append(box, el('span', '', label)));
  });
  scheduleDialog.body.append(
    row('发送模式'),
    row().append(el('label', 'mass_mode').append(form.once, el('span', '', '单次发送')), form.onceTime),
    row().append(el('label', 'mass_mode').append(form.weekly, el('span', '', '多次发送'))),
    row('星期').append(form.days),
    row('时间').append(form.weeklyTime));
  scheduleDialog.foot.append(button('确定', 'mass_btn_primary mass_confirm', function () { confirmSchedule(form); }));

  function keep(field) {
    return function (dates, text) { schedule[field] = text; };
  }
  var once = flatpickr(form.onceTime[0], {
    locale: Mandarin, enableTime: true, enableSeconds: true, time_24hr: true, dateFormat: ONCE_FORMAT,
    minDate: new Date(), onChange: keep('onceTime'), onClose: keep('onceTime')
  });
  var weekly = flatpickr(form.weeklyTime[0], {
    locale: Mandarin, noCalendar: true, enableTime: true, enableSeconds: true, time_24hr: true, dateFormat: WEEKLY_FORMAT,
    onChange: keep('weeklyTime'), onClose: keep('weeklyTime')
  });
  if (schedule.onceTime) once.setDate(schedule.onceTime, false);
  if (schedule.weeklyTime) weekly.setDate(schedule.weeklyTime, false);
  pickers = [once, weekly];
}

function showPicker() {
  var timer = null;
  state.selectedBefore = state.selected.slice();
  state.tab = 0;
  state.shown = null;
  var pickerDialog = dialog('选择联系人', 'mass_picker', function () {
    state.selected = state.selectedBefore.slice();
    close();
  });
  var tabs = [el('span', 'mass_tab', '选择联系人'), el('span', 'mass_tab', '选择群聊')];
  var search = el('input', 'mass_input mass_search').attr({ type: 'text', placeholder: '搜索' });
  var list = el('div', 'mass_picker_list');

  function close() {
    clearTimeout(timer);
    pickerDialog.remove();
  }
  function entries() {
    return state.shown || (state.tab === 0 ? state.contacts : state.groups);
  }
  function draw() {
    tabs.forEach(function (tab, i) { tab.toggleClass('active', i === state.tab); });
    list.empty();
    entries().forEach(function (entry) {
      if (!isRecipient(entry)) {
        if (headerText(entry)) list.append(el('div', 'mass_picker_header', headerText(entry)));
        return;
      }
      var item = el('div', 'mass_picker_item', shownName(entry)).toggleClass('selected', isSelected(entry.UserName));
      item.on('click', function () {
        if (isSelected(entry.UserName)) state.selected.splice(state.selected.indexOf(entry.UserName), 1);
        else state.selected.push(entry.UserName);
        item.toggleClass('selected', isSelected(entry.UserName));
      });
      list.append(item);
    });
  }
  // The typed characters in order, anything between them.
  function matches(name, typed) {
    var wanted = Array.from(typed.toLowerCase());
    var found = 0;
    Array.from(name.toLowerCase()).forEach(function (c) {
      if (found < wanted.length && c === wanted[found]) found += 1;
    });
    return found === wanted.length;
  }
  function applySearch() {
    var typed = search.val();
    var all = state.tab === 0 ? state.contacts : state.groups;
    state.shown = typed ? all.filter(function (e) { return isRecipient(e) && matches(shownName(e), typed); }) : null;
    draw();
  }
  function selectAll() {
    var shown = entries().filter(isRecipient);
    var all = shown.every(function (e) { return isSelected(e.UserName); });
    shown.forEach(function (e) {
      if (all) state.selected.splice(state.selected.indexOf(e.UserName), 1);
      else if (!isSelected(e.UserName)) state.selected.push(e.UserName);
    });
    draw();
  }

  tabs.forEach(function (tab, i) {
    tab.on('click', function () {
      clearTimeout(timer);
      state.tab = i;
      state.shown = null;
      search.val('');
      draw();
    });
  });
  search.on('input', function () {
    clearTimeout(timer);
    timer = setTimeout(applySearch, SEARCH_DELAY_MS);
  });
  pickerDialog.body.append(
    el('div', 'mass_tabs').append(tabs[0], tabs[1]),
    row().append(search, button('全选', 'mass_select_all', selectAll)),
    list);
  pickerDialog.foot.append(button('确定', 'mass_btn_primary mass_picker_ok', function () {
    close();
    updateSummary();
  }));
  draw();
}

function addMenuEntry() {
  var menu = $('#mmpop_system_menu ul');
  if (!menu.length || menu.find('.mass').length) return;
  var link = el('a', 'mass').append(el('i', 'menuicon_chat'), document.createTextNode('群发助手'));
  link.on('click', function () {
    requestList();
    $('#mmpop_system_menu').hide();
  });
  menu.prepend(el('li').append(link));
}

// Page function "massOrderList": the task list from the store.
function massOrderList(json) {
  reset();
  var tasks = null;
  try {
    tasks = JSON.parse(json);
  } catch (e) {
    wechat.note('massOrderList: not a JSON list');
  }
  state.tasks = Array.isArray(tasks) ? tasks.filter(function (t) { return t && typeof t === 'object'; }) : [];
  showTaskList();
}

// Page function "cefMassSend": a due task's "taskInfo".
function cefMassSend(json) {
  var info = wechat.parseValues('cefMassSend', json);
  if (info) sendToMany(resolve(info.contacts), info.msg, info.interver);
}

function start() {
  $ = window.jQuery;
  if (!$('.massTip').length) $(document.body).append(el('div', 'massTip'));
  // In the capture phase: the page's menu button may stop the click there.
  document.addEventListener('click', function (event) {
    var target = event.target;
    if (target && target.closest && target.closest('.nickname .opt')) setTimeout(addMenuEntry, 0);
  }, true);
}

exports.start = start;
exports.massOrderList = massOrderList;
exports.cefMassSend = cefMassSend;
