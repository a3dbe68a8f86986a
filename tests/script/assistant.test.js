// The group-message assistant of the injected script in the fake page
// (jsdom, fake timers): its dialogs, checks, schedules and sends. The task
// commands it hands to the render process are kept as contract fixtures.
'use strict';

const fs = require('fs');
const path = require('path');
const { describe, test, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { loggedInPage, Contract, checkContracts } = require('./harness');
const { ACCOUNT, CONTACTS, ASSISTANT_CONTACTS } = require('./sampleAccount');

const taskContract = new Contract('group_tasks.json');
const queryContract = new Contract('assistant_queries.json');

const UIN = String(ACCOUNT.Uin);
const ALICE_NICK = CONTACTS.find((c) => c.UserName === '@alice').NickName;
function assistantPage() {
  return loggedInPage(ASSISTANT_CONTACTS);
}

function all(page, selector) {
  return Array.from(page.document.querySelectorAll(selector));
}

function texts(page, selector) {
  return all(page, selector).map((e) => e.textContent);
}

function clickText(page, selector, text) {
  const element = all(page, selector).find((e) => e.textContent === text);
  assert.ok(element, 'no ' + selector + ' "' + text + '"');
  element.click();
}

function setValue(page, selector, value) {
  const input = page.$(selector);
  input.value = value;
  input.dispatchEvent(new page.window.Event('input', { bubbles: true }));
}

function renders(page) {
  return page.record.render.map((text) => JSON.parse(text));
}

// The page's own local-time text of now + seconds, as the date picker writes it.
function timeText(page, seconds) {
  return page.window.flatpickr.formatDate(new page.window.Date(page.window.Date.now() + seconds * 1000), 'Y-m-d H:i:S');
}

// Picks entries of the contacts tab and of the groups tab, then confirms.
function pick(page, contacts, groups = []) {
  page.click('.mass_pick');
  contacts.forEach((name) => clickText(page, '.mass_picker_item', name));
  if (groups.length) {
    clickText(page, '.mass_tab', '选择群聊');
    groups.forEach((name) => clickText(page, '.mass_picker_item', name));
  }
  page.click('.mass_picker_ok');
}

// An edit dialog for a new task, filled in.
function newTask(page, { name = '周报', msg = '本周报告已发送', interval, contacts = ['Bob'], groups = [] } = {}) {
  page.call('massOrderList', '[]');
  page.click('.mass_new_task');
  setValue(page, '.mass_name', name);
  setValue(page, '.mass_message', msg);
  if (interval !== undefined) setValue(page, '.mass_interval', interval);
  if (contacts.length || groups.length) pick(page, contacts, groups);
}

function openSchedule(page) {
  page.click('.mass_dropdown_toggle');
  page.click('.mass_schedule');
}

function chooseOnce(page, text) {
  page.click('.mass_mode_once');
  if (text) page.$('.mass_once_time')._flatpickr.setDate(text, true);
}

function chooseWeekly(page, days, time) {
  page.click('.mass_mode_weekly');
  days.forEach((label) => clickText(page, '.mass_weekdays label', label));
  if (time) page.$('.mass_weekly_time')._flatpickr.setDate(time, true);
}

function sentTexts(page, userName) {
  return Array.from(page.window._chatContent[userName] || [], (m) => m.Content);
}

const TASKS = [
  {
    id: 7, uin: UIN, lastEditTime: 1714960000,
    taskInfo: { taskName: '周一提醒', contacts: [{ nick: 'Bob', remarkName: '' }, { nick: '售后群', remarkName: '' }], msg: '早上好', interver: 4 },
    role: { repeat: { day: ['1', '3'], time: '09:30:00' } }
  },
  {
    id: 3, uin: UIN, lastEditTime: 1714950000,
    taskInfo: { taskName: '到货通知', contacts: [{ nick: 'Dana', remarkName: 'Shop' }], msg: '新品到了', interver: 2 },
    role: { time: '2024-05-07 10:00:00' }
  }
];

describe('menu entry', () => {
  let page;
  afterEach(() => page.close());

  test('added once to the system menu however often it opens; choosing it asks for the list and hides the menu', async () => {
    page = await assistantPage();
    for (let i = 0; i < 3; i++) {
      page.click('.nickname .opt');
      page.tick(0);
    }
    const entries = all(page, '#mmpop_system_menu ul > li');
    assert.equal(all(page, '#mmpop_system_menu .mass').length, 1);
    assert.equal(entries[0].querySelector('a.mass i.menuicon_chat') !== null, true);
    assert.equal(entries[0].textContent, '群发助手');
    assert.equal(entries[entries.length - 1].textContent, '退出');
    page.click('#mmpop_system_menu .mass');
    assert.deepEqual(page.record.render, ['{"type":"WxUpdateGroupMsgTaskList","values":{"uin":"' + UIN + '"}}']);
    assert.equal(page.$('#mmpop_system_menu').style.display, 'none');
    assert.deepEqual(page.queries('WxloginOut'), []);
    taskContract.add('WxUpdateGroupMsgTaskList', page.record.render[0]);
  });
});

describe('task list', () => {
  let page;
  afterEach(() => page.close());

  test('"massOrderList" shows the tasks in list order; closing removes every dialog, also a list shown twice', async () => {
    page = await assistantPage();
    page.call('massOrderList', JSON.stringify(TASKS));
    assert.deepEqual(texts(page, '.mass_list .mass_title'), ['群发助手']);
    assert.deepEqual(texts(page, '.mass_list .mass_task_name'), ['定时任务', '周一提醒', '到货通知']);
    assert.deepEqual(texts(page, '.mass_list .mass_task_row button'), ['编辑', '删除', '编辑', '删除']);
    page.call('massOrderList', JSON.stringify(TASKS));
    assert.equal(all(page, '.mass_list').length, 2);
    page.click('.mass_list .mass_close');
    assert.deepEqual(all(page, '.mass_part'), []);
  });

  test('"删除" removes the row at once and sends the delete command', async () => {
    page = await assistantPage();
    page.call('massOrderList', JSON.stringify(TASKS));
    all(page, '.mass_delete_task')[0].click();
    assert.deepEqual(texts(page, '.mass_task_row .mass_task_name'), ['到货通知']);
    assert.deepEqual(page.record.render, ['{"type":"WxDeleteGroupMsgTask","values":{"id":7,"uin":"' + UIN + '"}}']);
    taskContract.add('WxDeleteGroupMsgTask', page.record.render[0]);
  });

  test('names with markup are shown as text and nothing of them runs', async () => {
    page = await assistantPage();
    const name = '<img src=x onerror="window.__pwned=1">';
    page.call('massOrderList', JSON.stringify([{ ...TASKS[0], taskInfo: { ...TASKS[0].taskInfo, taskName: name } }]));
    assert.deepEqual(texts(page, '.mass_task_row .mass_task_name'), [name]);
    page.click('.mass_new_task');
    page.click('.mass_pick');
    const shown = texts(page, '.mass_picker_item');
    assert.ok(shown.includes('<img src=x onerror=window.__pwned=1>'));
    assert.ok(shown.includes('Raw'));
    assert.deepEqual(all(page, '.mass_part img'), []);
    assert.equal(page.window.__pwned, undefined);
  });

  test('the module writes no markup: no HTML setters, no HTML text to jQuery', () => {
    const source = fs.readFileSync(path.join(__dirname, '../../client/resources/script/massAssistant.js'), 'utf8');
    for (const pattern of [/innerHTML/, /outerHTML/, /insertAdjacentHTML/, /document\.write/, /\.html\(/,
      /\$\(\s*['"`]\s*</, /\.(append|prepend|after|before|replaceWith)\(\s*['"`]/]) {
      assert.doesNotMatch(source, pattern);
    }
  });
});

describe('edit dialog', () => {
  let page;
  afterEach(() => page.close());

  test('a new task: empty fields, interval 2, and the summary of the picked recipients', async () => {
    page = await assistantPage();
    page.call('massOrderList', '[]');
    page.click('.mass_new_task');
    assert.deepEqual(texts(page, '.mass_edit .mass_label'), ['任务名称', '接收人', '间隔时间', '发送消息']);
    assert.deepEqual([page.$('.mass_name').value, page.$('.mass_name').placeholder, page.$('.mass_name').maxLength],
      ['', '输入群发任务，最多15个字', 15]);
    assert.deepEqual([page.$('.mass_interval').value, page.$('.mass_interval').min], ['2', '2']);
    assert.deepEqual([page.$('.mass_message').value, page.$('.mass_message').placeholder], ['', '请输入需要群发消息']);
    assert.deepEqual(texts(page, '.mass_edit .mass_unit, .mass_edit .mass_note'), ['秒', '*群发时间间隔为2-10秒']);
    assert.deepEqual(texts(page, '.mass_edit .mass_send_now, .mass_edit .mass_schedule'), ['立即发送', '定时发送']);
    assert.equal(page.$('.mass_summary').textContent, '');
    pick(page, ['Alice (VIP)', 'Bob'], ['售后群']);
    assert.equal(page.$('.mass_summary').textContent, '已选2个联系人，1个群聊');
  });

  test('an edited task: its fields and recipients resolved from the page', async () => {
    page = await assistantPage();
    page.call('massOrderList', JSON.stringify(TASKS));
    all(page, '.mass_edit_task')[0].click();
    assert.deepEqual([page.$('.mass_name').value, page.$('.mass_interval').value, page.$('.mass_message').value],
      ['周一提醒', '4', '早上好']);
    assert.equal(page.$('.mass_summary').textContent, '已选1个联系人，1个群聊');
    page.click('.mass_edit .mass_close');
    assert.equal(page.$('.mass_edit'), null);
    assert.equal(all(page, '.mass_list').length, 1);
  });

  describe('checks before sending or scheduling, in order', () => {
    const cases = [
      ['nothing filled in', { name: '', msg: '', contacts: [] }, '群发话术不可为空'],
      ['a message of spaces', { name: '周报', msg: '   ', contacts: ['Bob'] }, '群发话术不可为空'],
      ['a name of spaces', { name: '  ', msg: 'hi', contacts: [] }, '任务名不可为空'],
      ['no recipient', { name: '周报', msg: 'hi', contacts: [] }, '群发联系人不可为空']
    ];
    for (const [name, fields, alert] of cases) {
      for (const [action, run] of [['send now', (p) => p.click('.mass_send_now')], ['schedule', openSchedule]]) {
        test(name + ' (' + action + ')', async () => {
          page = await assistantPage();
          newTask(page, fields);
          run(page);
          assert.deepEqual(page.record.alerts, [alert]);
          assert.deepEqual(page.record.sequence, []);
          assert.equal(page.$('.mass_schedule_dialog'), null);
        });
      }
    }
  });
});

describe('recipient picker', () => {
  let page;
  afterEach(() => page.close());

  test('tabs show the contacts with the page\'s section headers and the groups', async () => {
    page = await assistantPage();
    newTask(page, { contacts: [] });
    page.click('.mass_pick');
    assert.deepEqual(texts(page, '.mass_tab'), ['选择联系人', '选择群聊']);
    assert.deepEqual(texts(page, '.mass_picker_list > div'), [
      '星标朋友', 'Alice (VIP)', '#', '<img src=x onerror=window.__pwned=1>', 'Raw', 'B', 'Bob', 'Bob (shop)', 'S', 'Shop', 'Shop'
    ]);
    clickText(page, '.mass_tab', '选择群聊');
    assert.deepEqual(texts(page, '.mass_picker_list > div'), ['群聊', '售后群', 'Alice、Bob']);
    assert.equal(page.$('.mass_tab.active').textContent, '选择群聊');
  });

  test('search shows, 200 ms after a key, the entries holding the typed characters in order', async () => {
    page = await assistantPage();
    newTask(page, { contacts: [] });
    page.click('.mass_pick');
    const cases = [['bs', ['Bob (shop)']], ['AV', ['Alice (VIP)']], ['ob', ['Bob', 'Bob (shop)']], ['sb', []]];
    for (const [typed, shown] of cases) {
      const before = texts(page, '.mass_picker_list > div');
      setValue(page, '.mass_search', typed);
      page.tick(199);
      assert.deepEqual(texts(page, '.mass_picker_list > div'), before, typed + ' searched early');
      page.tick(1);
      assert.deepEqual(texts(page, '.mass_picker_list > div'), shown, typed);
    }
    setValue(page, '.mass_search', '');
    page.tick(200);
    assert.equal(texts(page, '.mass_picker_list > div').length, 11);
  });

  test('"全选" selects all shown entries, or deselects them when all are selected', async () => {
    page = await assistantPage();
    newTask(page, { contacts: [] });
    page.click('.mass_pick');
    clickText(page, '.mass_picker_item', 'Alice (VIP)');
    setValue(page, '.mass_search', 'ob');
    page.tick(200);
    page.click('.mass_select_all');
    assert.deepEqual(texts(page, '.mass_picker_item.selected'), ['Bob', 'Bob (shop)']);
    page.click('.mass_select_all');
    assert.deepEqual(texts(page, '.mass_picker_item.selected'), []);
    page.click('.mass_picker_ok');
    assert.equal(page.$('.mass_summary').textContent, '已选1个联系人，0个群聊');
  });

  test('switching tabs clears the search', async () => {
    page = await assistantPage();
    newTask(page, { contacts: [] });
    page.click('.mass_pick');
    setValue(page, '.mass_search', 'bs');
    page.tick(200);
    clickText(page, '.mass_tab', '选择群聊');
    assert.equal(page.$('.mass_search').value, '');
    clickText(page, '.mass_tab', '选择联系人');
    assert.equal(texts(page, '.mass_picker_list > div').length, 11);
  });

  test('closing restores the selection from before the picker opened; "确定" keeps it', async () => {
    page = await assistantPage();
    newTask(page, { contacts: ['Bob'] });
    page.click('.mass_pick');
    clickText(page, '.mass_picker_item', 'Bob');
    clickText(page, '.mass_picker_item', 'Shop');
    page.click('.mass_picker .mass_close');
    assert.equal(page.$('.mass_summary').textContent, '已选1个联系人，0个群聊');
    page.click('.mass_pick');
    assert.deepEqual(texts(page, '.mass_picker_item.selected'), ['Bob']);
  });
});

describe('send now', () => {
  let page;
  afterEach(() => page.close());

  test('an edited task is deleted first, then sent with its interval; the dialogs close and the list is asked for', async () => {
    page = await assistantPage();
    page.call('massOrderList', JSON.stringify(TASKS));
    all(page, '.mass_edit_task')[0].click();
    page.click('.mass_send_now');
    assert.deepEqual(page.record.sequence.map((t) => JSON.parse(t).type),
      ['WxDeleteGroupMsgTask', 'WxGroupMsgLog', 'WxUpdateGroupMsgTaskList']);
    assert.deepEqual(renders(page)[0].values, { id: 7, uin: UIN });
    assert.deepEqual(page.record.alerts, ['群发已开始']);
    assert.deepEqual(all(page, '.mass_part'), []);
    assert.deepEqual(sentTexts(page, '@bob'), ['早上好']);
    page.tick(4000);
    assert.deepEqual(sentTexts(page, '@@group'), ['早上好']);
  });

  describe('interval between recipients, with the progress tip', () => {
    const cases = [['5', 5000], ['1', 2000], ['30', 10000], ['', 2000]];
    for (const [field, ms] of cases) {
      test('interval field "' + field + '" sends every ' + ms + ' ms', async () => {
        page = await assistantPage();
        newTask(page, { msg: '  本周报告已发送 ', interval: field, contacts: ['Bob', 'Bob (shop)'], groups: ['售后群'] });
        const intervals = [];
        const setInterval = page.window.setInterval;
        page.window.setInterval = (fn, delay) => { intervals.push(delay); return setInterval(fn, delay); };
        const now = page.window.Date.now();
        page.click('.mass_send_now');
        assert.deepEqual(intervals, [ms]);
        assert.deepEqual(page.queries('WxGroupMsgLog'),
          [{ type: 'WxGroupMsgLog', values: { uin: UIN, time: Math.floor(now / 1000), userNum: 3 } }]);
        const tip = () => texts(page, '.massTip .massTip_item');
        assert.deepEqual(tip(), ['群发中（1/3）']);
        assert.deepEqual(sentTexts(page, '@bob'), ['本周报告已发送']);
        page.tick(ms - 1);
        assert.deepEqual(tip(), ['群发中（1/3）']);
        page.tick(1);
        assert.deepEqual(tip(), ['群发中（2/3）']);
        assert.deepEqual(sentTexts(page, '@bob2'), ['本周报告已发送']);
        page.tick(ms);
        assert.deepEqual(tip(), ['群发完成']);
        assert.deepEqual(sentTexts(page, '@@group'), ['本周报告已发送']);
        page.tick(2999);
        assert.deepEqual(tip(), ['群发完成']);
        page.tick(1);
        assert.deepEqual(tip(), []);
        queryContract.add('WxGroupMsgLog', page.record.queries.find((t) => t.includes('WxGroupMsgLog')));
      });
    }
  });

  test('one recipient: sent at once, "群发完成" at once, no timer', async () => {
    page = await assistantPage();
    newTask(page, { contacts: ['Bob'] });
    let intervals = 0;
    const setInterval = page.window.setInterval;
    page.window.setInterval = (...args) => { intervals += 1; return setInterval(...args); };
    page.click('.mass_send_now');
    assert.equal(intervals, 0);
    assert.deepEqual(sentTexts(page, '@bob'), ['本周报告已发送']);
    assert.deepEqual(texts(page, '.massTip_item'), ['群发完成']);
    page.tick(3000);
    assert.deepEqual(texts(page, '.massTip_item'), []);
  });
});

describe('schedule', () => {
  let page;
  afterEach(() => page.close());

  test('the schedule dialog replaces the edit dialog until it is closed', async () => {
    page = await assistantPage();
    newTask(page);
    openSchedule(page);
    assert.deepEqual(texts(page, '.mass_schedule_dialog .mass_title'), ['定时发送']);
    assert.equal(page.$('.mass_edit').style.display, 'none');
    assert.deepEqual(texts(page, '.mass_schedule_dialog .mass_weekdays label'), ['一', '二', '三', '四', '五', '六', '日']);
    page.click('.mass_schedule_dialog .mass_close');
    assert.equal(page.$('.mass_schedule_dialog'), null);
    assert.equal(page.$('.mass_edit').style.display, '');
  });

  const refusals = [
    ['no mode chosen', () => {}, '请选择发送模式'],
    ['one-off without a time', (page) => chooseOnce(page), '请选择单次发送时间'],
    ['one-off 30 seconds ahead', (page) => chooseOnce(page, timeText(page, 30)), '所选时间与当前时间间隔至少为一分钟'],
    ['weekly without a weekday', (page) => chooseWeekly(page, [], '09:30:00'), '请确认日期和循环发送时间'],
    ['weekly without a time', (page) => chooseWeekly(page, ['一']), '请确认日期和循环发送时间']
  ];
  for (const [name, choose, alert] of refusals) {
    test('refused: ' + name, async () => {
      page = await assistantPage();
      newTask(page);
      openSchedule(page);
      choose(page);
      page.click('.mass_confirm');
      assert.deepEqual(page.record.alerts, [alert]);
      assert.deepEqual(page.record.sequence, []);
      assert.notEqual(page.$('.mass_schedule_dialog'), null);
    });
  }

  test('a one-off time 61 seconds ahead adds the task as typed; no "id"', async () => {
    page = await assistantPage();
    newTask(page, { name: ' 周报 ', msg: ' hi ', interval: '5', contacts: ['Alice (VIP)'], groups: ['售后群'] });
    openSchedule(page);
    const at = timeText(page, 61);
    chooseOnce(page, at);
    assert.equal(page.$('.mass_once_time').value, at);
    page.click('.mass_confirm');
    assert.deepEqual(page.record.alerts, []);
    assert.deepEqual(renders(page), [
      {
        type: 'WxAddGroupMsgTask',
        values: {
          taskInfo: {
            taskName: ' 周报 ',
            contacts: [{ nick: ALICE_NICK, remarkName: 'Alice (VIP)' }, { nick: '售后群', remarkName: '' }],
            msg: ' hi ',
            interver: 5
          },
          role: { time: at },
          uin: UIN
        }
      },
      { type: 'WxUpdateGroupMsgTaskList', values: { uin: UIN } }
    ]);
    assert.deepEqual(all(page, '.mass_part'), []);
    assert.deepEqual(all(page, '.flatpickr-calendar'), []);
    taskContract.add('WxAddGroupMsgTask', page.record.render[0]);
  });

  test('weekly on Monday and Sunday is stored as ["1", "7"]', async () => {
    page = await assistantPage();
    newTask(page);
    openSchedule(page);
    chooseWeekly(page, ['日', '一'], '18:05:30');
    page.click('.mass_confirm');
    assert.deepEqual(renders(page)[0].values.role, { repeat: { day: ['1', '7'], time: '18:05:30' } });
  });

  test('an edited task keeps its "id", its schedule filled in and its mode preselected', async () => {
    page = await assistantPage();
    page.call('massOrderList', JSON.stringify(TASKS));
    all(page, '.mass_edit_task')[0].click();
    openSchedule(page);
    assert.equal(page.$('.mass_mode_weekly').checked, true);
    assert.deepEqual(all(page, '.mass_weekdays input').filter((b) => b.checked).map((b) => b.value), ['1', '3']);
    assert.equal(page.$('.mass_weekly_time').value, '09:30:00');
    clickText(page, '.mass_weekdays label', '三');
    page.click('.mass_confirm');
    const [edit] = renders(page);
    assert.equal(edit.type, 'WxEditGroupMsgTask');
    assert.deepEqual(edit.values, {
      taskInfo: {
        taskName: '周一提醒', contacts: [{ nick: 'Bob', remarkName: '' }, { nick: '售后群', remarkName: '' }], msg: '早上好', interver: 4
      },
      role: { repeat: { day: ['1'], time: '09:30:00' } },
      id: 7,
      uin: UIN
    });
    taskContract.add('WxEditGroupMsgTask', page.record.render[0]);
  });

  test('an edited one-off task shows its time in the date picker', async () => {
    page = await assistantPage();
    const at = timeText(page, 3600);
    page.call('massOrderList', JSON.stringify([{ ...TASKS[1], role: { time: at } }]));
    all(page, '.mass_edit_task')[0].click();
    openSchedule(page);
    assert.equal(page.$('.mass_mode_once').checked, true);
    assert.equal(page.$('.mass_once_time').value, at);
    page.click('.mass_confirm');
    assert.deepEqual(renders(page)[0].values.role, { time: at });
  });
});

describe('due task ("cefMassSend")', () => {
  let page;
  afterEach(() => page.close());

  test('a nick and remark name shared by two contacts sends to both, in the page\'s order', async () => {
    page = await assistantPage();
    page.call('cefMassSend', JSON.stringify({ taskName: '到货通知', contacts: [{ nick: 'Dana', remarkName: 'Shop' }], msg: '新品到了', interver: 3 }));
    assert.equal(page.queries('WxGroupMsgLog')[0].values.userNum, 2);
    assert.deepEqual([sentTexts(page, '@dana1'), sentTexts(page, '@dana2')], [['新品到了'], []]);
    page.tick(3000);
    assert.deepEqual(sentTexts(page, '@dana2'), ['新品到了']);
    assert.deepEqual(texts(page, '.massTip_item'), ['群发完成']);
  });

  test('recipients that match nobody: "WxGroupMsgLog" with 0, "群发完成", nothing sent', async () => {
    page = await assistantPage();
    const before = JSON.stringify(page.window._chatContent);
    page.call('cefMassSend', JSON.stringify({ taskName: 'x', contacts: [{ nick: 'Nobody', remarkName: '' }], msg: 'hi', interver: 2 }));
    assert.deepEqual(page.queries('WxGroupMsgLog')[0].values, { uin: UIN, time: Math.floor(page.window.Date.now() / 1000), userNum: 0 });
    assert.deepEqual(texts(page, '.massTip_item'), ['群发完成']);
    page.tick(3000);
    assert.deepEqual(texts(page, '.massTip_item'), []);
    assert.equal(JSON.stringify(page.window._chatContent), before);
  });
});

checkContracts(taskContract, queryContract);
