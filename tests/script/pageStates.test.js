// The injected script in page states the fake page does not start in: the
// chat view replaced by a profile view, an account object that is empty until
// the login data arrives, a menu button that stops the click, and section
// headers of another shape. In each, a page function or report has its effect,
// or sends nothing and says so in the page console; it never throws and never
// sends "undefined", "null" or an empty user name.
'use strict';

const { describe, test, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { pageWithContacts, loggedInPage, copy, PAGE_ORIGIN } = require('./harness');
const { ACCOUNT, ASSISTANT_CONTACTS } = require('./sampleAccount');

const UIN = String(ACCOUNT.Uin);
const TASK = {
  id: 7, uin: UIN, lastEditTime: 1714960000,
  taskInfo: { taskName: '周一提醒', contacts: [{ nick: 'Bob', remarkName: '' }, { nick: '售后群', remarkName: '' }], msg: '早上好', interver: 4 },
  role: { repeat: { day: ['1'], time: '09:30:00' } }
};
const DUE = { taskName: '到货通知', contacts: [{ nick: 'Dana', remarkName: 'Shop' }], msg: '新品到了', interver: 2 };

// The fake page with the contacts, set up by prepare, then the script
// injected and the account logged in; nothing recorded.
async function injectedAfter(prepare) {
  const page = await pageWithContacts(ASSISTANT_CONTACTS);
  prepare(page);
  page.inject();
  page.fake.login(copy(ACCOUNT));
  page.clearRecord();
  return page;
}

// Page states, each a logged-in page (unless said otherwise) with nothing recorded.
const STATES = {
  async 'profile view instead of the chat view'() {
    const page = await loggedInPage(ASSISTANT_CONTACTS);
    page.fake.showProfile('@alice');
    assert.equal(page.$('#editArea'), null);
    assert.equal(page.$('.chat_bd'), null);
    page.clearRecord();
    return page;
  },
  'profile view since the injection': () => injectedAfter((page) => page.fake.showProfile('@alice')),
  async 'empty account object, not logged in yet'() {
    const page = await pageWithContacts(ASSISTANT_CONTACTS);
    page.inject();
    page.fake.login({});
    return page;
  },
  'menu button stopping the click': () => injectedAfter((page) => { page.fake.options.menuStopsClick = true; }),
  async 'section headers as {type, text}'() {
    const page = await loggedInPage(ASSISTANT_CONTACTS);
    page.fake.options.headerShape = 'type';
    return page;
  },
  async 'section headers as plain texts'() {
    const page = await loggedInPage(ASSISTANT_CONTACTS);
    page.fake.options.headerShape = 'text';
    return page;
  }
};

function sentTexts(page, userName) {
  return Array.from(page.window._chatContent[userName] || [], (m) => m.Content);
}

function notes(page) {
  return page.record.console.filter((line) => line.startsWith('zel: '));
}

function texts(page, selector) {
  return Array.from(page.document.querySelectorAll(selector), (e) => e.textContent);
}

function wxGotMsg(page) {
  return page.queries('WxGotMsg').flatMap((q) => q.values);
}

function picture(id) {
  return { MsgId: id, MsgType: 3, FromUserName: '@alice', ToUserName: '@own', CreateTime: 1714960700, MMDigest: '[图片]', Status: 3 };
}

function openPicker(page) {
  page.call('massOrderList', '[]');
  page.click('.mass_new_task');
  page.click('.mass_pick');
}

// [state, what is done, what must follow]
const CASES = [
  ['profile view instead of the chat view', 'WxRobotSendMsg sends through the application\'s services', (page) => {
    page.call('WxRobotSendMsg', JSON.stringify({ text: '您好', ToUserName: '@bob' }));
    assert.deepEqual(sentTexts(page, '@bob'), ['您好']);
    page.tick(200);
    assert.deepEqual(wxGotMsg(page).map((e) => [e.MsgContent, e.IsSend]), [['您好', true]]);
  }],
  ['profile view instead of the chat view', 'cefMassSend reports the send and sends to each recipient', (page) => {
    page.call('cefMassSend', JSON.stringify(DUE));
    assert.deepEqual(page.queries('WxGroupMsgLog').map((q) => q.values.userNum), [2]);
    page.tick(2000);
    assert.deepEqual([sentTexts(page, '@dana1'), sentTexts(page, '@dana2')], [['新品到了'], ['新品到了']]);
  }],
  ['profile view instead of the chat view', 'the task list and an edited task\'s recipients', (page) => {
    page.call('massOrderList', JSON.stringify([TASK]));
    assert.deepEqual(texts(page, '.mass_task_row .mass_task_name'), ['周一提醒']);
    page.click('.mass_edit_task');
    assert.equal(page.$('.mass_summary').textContent, '已选1个联系人，1个群聊');
  }],
  ['profile view instead of the chat view', 'WxinsertText and WxClickSendMsg: nothing, and a note', (page) => {
    page.call('WxinsertText', JSON.stringify({ txt: 'hi' }));
    page.call('WxClickSendMsg', JSON.stringify({ txt: 'hi' }));
    assert.equal(notes(page).length, 2);
    assert.match(notes(page)[0], /WxinsertText: the input box is not shown/);
    assert.deepEqual(page.record.queries, []);
  }],
  ['profile view instead of the chat view', 'a picture is reported with its address', (page) => {
    page.fake.receive('@alice', picture('p1'));
    assert.deepEqual(wxGotMsg(page).map((e) => e.MsgContent), [PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=p1']);
  }],
  ['profile view instead of the chat view', 'a jump opens the chat and notes that it did not scroll', (page) => {
    page.fake.receive('@bob', { MsgId: 'b1', MsgType: 1, FromUserName: '@bob', ToUserName: '@own', MMDigest: 'hi', Status: 3 });
    page.clearRecord();
    page.call('WxJumpChatPosition', JSON.stringify({ UserName: '@bob', MsgId: 'b1', NickName: '', RemarkName: '' }));
    page.tick(10);
    assert.equal(page.window.angular.element(page.$('.chat_list')).scope().currentUserName, '@bob');
    assert.deepEqual(page.queries('WxJumpError'), []);
    assert.deepEqual(notes(page), ['zel: WxJumpChatPosition: the chat area is not shown; not scrolled']);
  }],
  ['profile view since the injection', 'a picture and a voice note wait for the chat area, then are reported with their addresses', (page) => {
    const voice = { ...picture('v1'), MsgType: 34, VoiceLength: '3000' };
    page.fake.receive('@alice', { MsgId: 't1', MsgType: 1, FromUserName: '@alice', ToUserName: '@own', MMDigest: 'hi', Status: 3 });
    page.fake.receive('@alice', picture('p1'));
    page.fake.receive('@alice', voice);
    assert.deepEqual(wxGotMsg(page).map((e) => e.MsgId), ['t1']);
    assert.equal(notes(page).length, 2);
    page.tick(900);
    assert.deepEqual(wxGotMsg(page).map((e) => e.MsgId), ['t1']);
    page.fake.showChat();
    assert.deepEqual(page.queries('WxGotMsg').map((q) => q.values.map((e) => [e.MsgId, e.MsgContent])), [
      [['t1', 'hi']],
      [['p1', PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=p1'],
        ['v1', PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetvoice?msgid=v1']]
    ]);
    page.tick(900);
    assert.equal(page.queries('WxGotMsg').length, 2);
  }],
  ['empty account object, not logged in yet', 'the login is reported once the uin arrives', (page) => {
    page.tick(900);
    assert.deepEqual(page.record.sequence, []);
    page.fake.fillAccount(copy(ACCOUNT));
    page.tick(300);
    assert.deepEqual(page.queries('Wxlogin').map((q) => q.values.uin), [UIN]);
    assert.deepEqual(page.renders('WxUin'), [{ type: 'WxUin', values: { uin: UIN } }]);
    page.tick(900);
    assert.equal(page.queries('Wxlogin').length, 1);
  }],
  ['empty account object, not logged in yet', 'a uin given as text is reported as it is', (page) => {
    page.fake.fillAccount({ Uin: '1234567' });
    page.tick(300);
    assert.deepEqual(page.queries('Wxlogin').map((q) => q.values.uin), ['1234567']);
  }],
  ['empty account object, not logged in yet', 'the assistant\'s menu entry asks the store for nothing, with a note', (page) => {
    page.click('.nickname .opt');
    page.tick(0);
    page.click('#mmpop_system_menu .mass');
    assert.deepEqual(page.record.render, []);
    assert.match(notes(page).join('\n'), /WxUpdateGroupMsgTaskList: the account has not logged in yet/);
  }],
  ['menu button stopping the click', 'the assistant\'s menu entry is still added, and works', (page) => {
    page.click('.nickname .opt');
    page.tick(0);
    assert.deepEqual(texts(page, '#mmpop_system_menu .mass'), ['群发助手']);
    page.click('#mmpop_system_menu .mass');
    assert.deepEqual(page.renders('WxUpdateGroupMsgTaskList'), [{ type: 'WxUpdateGroupMsgTaskList', values: { uin: UIN } }]);
  }],
  ['section headers as {type, text}', 'headers are drawn as headers; "全选" and a send reach only contacts', (page) => {
    openPicker(page);
    assert.deepEqual(texts(page, '.mass_picker_header'), ['星标朋友', '#', 'B', 'S']);
    assert.equal(texts(page, '.mass_picker_item').length, 7);
    page.click('.mass_select_all');
    page.click('.mass_picker_ok');
    assert.equal(page.$('.mass_summary').textContent, '已选7个联系人，0个群聊');
  }],
  ['section headers as plain texts', 'headers are left out; a send reaches only contacts', (page) => {
    openPicker(page);
    assert.deepEqual(texts(page, '.mass_picker_header'), []);
    assert.equal(texts(page, '.mass_picker_item').length, 7);
    page.click('.mass_select_all');
    page.click('.mass_picker_ok');
    page.$('.mass_name').value = '周报';
    page.$('.mass_message').value = 'hi';
    page.click('.mass_send_now');
    assert.deepEqual(page.queries('WxGroupMsgLog').map((q) => q.values.userNum), [7]);
  }]
];

// Nothing the page sent or was given to send holds a missing value.
function assertNoMissingValues(page) {
  for (const text of page.record.sequence) {
    assert.doesNotMatch(text, /undefined|null|"uin":""|"ToUserName":""/, text);
  }
  for (const [chat, messages] of Object.entries(page.window._chatContent)) {
    assert.ok(chat && chat !== 'undefined', 'a chat without user name');
    for (const m of messages) {
      for (const field of ['ToUserName', 'Content']) {
        if (m.MMIsSend || m.MMStatus) assert.ok(typeof m[field] === 'string' && m[field] && m[field] !== 'undefined', field);
      }
    }
  }
}

describe('page states', () => {
  let page;
  afterEach(() => page.close());

  for (const [state, name, run] of CASES) {
    test(state + ': ' + name, async () => {
      page = await STATES[state]();
      run(page);
      page.tick(5000);
      assert.deepEqual(page.record.errors, []);
      assertNoMissingValues(page);
    });
  }
});
