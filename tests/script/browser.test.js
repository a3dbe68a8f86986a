// The injected script in the fake page in headless chromium, where the page is
// really laid out and images really load: the jump to a message, the
// group-message assistant with the real date picker, and pictures of both.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { openBrowserPage, saveScreenshot } = require('./browser');
const { ACCOUNT, CONTACTS, CHATS, ASSISTANT_CONTACTS } = require('./sampleAccount');

test('a jump scrolls the chat to the message and marks its bubble; the page after a few reports', async () => {
  const { page, close } = await openBrowserPage();
  try {
    await page.evaluate(({ account, contacts, chats }) => {
      window.fakeWechat.load(contacts, chats);
      window.fakeWechat.login(account);
      for (let i = 0; i < 30; i++) {
        window.fakeWechat.receive('@alice', {
          MsgId: 'h' + i, MsgType: 1, FromUserName: '@alice', ToUserName: '@own', Status: 3,
          MMDigest: '第 ' + i + ' 条消息：订单什么时候发货？'
        });
      }
      window.fakeWechat.receive('@@group', {
        MsgId: 'g1', MsgType: 1, MMIsChatRoom: true, FromUserName: '@@group', ToUserName: '@own',
        MMActualSender: '@carol', MMDigest: 'Carol 在群里:@小王\u2005请看一下', Status: 3
      });
      window.fakeWechat.openChat('@bob');
    }, { account: ACCOUNT, contacts: CONTACTS, chats: CHATS });

    const reported = await page.evaluate(() => window.__bridge.queries.map((text) => JSON.parse(text).type));
    for (const type of ['Wxlogin', 'WxGotMsg', 'WxNoticeCount', 'WxSwitchContacts']) {
      assert.ok(reported.includes(type), type + ' was not reported');
    }

    await page.evaluate(() => window.__bridge.registered.WxJumpChatPosition(
      JSON.stringify({ UserName: '@alice', MsgId: 'h12', NickName: '', RemarkName: '' })));
    await page.waitForFunction(() => {
      const bubble = document.querySelectorAll('.bubble.js_message_bubble')[12];
      return bubble && bubble.style.backgroundColor !== '';
    });
    const seen = await page.evaluate(() => {
      const area = document.querySelector('.box_bd.chat_bd.scroll-content');
      const bubbles = Array.from(document.querySelectorAll('.bubble.js_message_bubble'));
      const message = window._chatContent['@alice'][12];
      return {
        scrollTop: area.scrollTop,
        offsetTop: message._offsetTop,
        messageTop: bubbles[12].parentNode.getBoundingClientRect().top - area.getBoundingClientRect().top,
        colours: bubbles.map((b) => getComputedStyle(b).backgroundColor)
      };
    });
    assert.ok(seen.offsetTop > 0);
    assert.equal(seen.scrollTop, seen.offsetTop);
    assert.ok(Math.abs(seen.messageTop) < 1, 'the message is not at the top of the chat area: ' + seen.messageTop);
    assert.equal(seen.colours[12], 'rgb(255, 253, 56)');
    assert.equal(seen.colours.filter((c) => c === 'rgb(255, 253, 56)').length, 1);
    await saveScreenshot(page, 'page-after-jump.png');
  } finally {
    await close();
  }
});

test('the assistant: menu, edit dialog, a one-off time clicked in the date picker, the added task', async () => {
  const { page, close } = await openBrowserPage();
  try {
    await page.evaluate(({ account, contacts, chats }) => {
      window.fakeWechat.load(contacts, chats);
      window.fakeWechat.login(account);
    }, { account: ACCOUNT, contacts: ASSISTANT_CONTACTS, chats: CHATS });

    await page.click('.nickname .opt');
    await page.click('#mmpop_system_menu a.mass');
    await page.click('.mass_list .mass_new_task');
    await page.fill('.mass_name', '周五活动');
    await page.fill('.mass_message', '本周五全场八折，欢迎光临！');
    await page.fill('.mass_interval', '3');
    await page.click('.mass_pick');
    await page.click('.mass_picker_item:text-is("Alice (VIP)")');
    await page.click('.mass_picker_item:text-is("Raw")');
    await page.click('.mass_tab:text-is("选择群聊")');
    await page.click('.mass_picker_item:text-is("售后群")');
    await page.click('.mass_picker_ok');
    assert.equal(await page.textContent('.mass_summary'), '已选2个联系人，1个群聊');
    await saveScreenshot(page, 'assistant-edit.png');

    await page.click('.mass_dropdown_toggle');
    await page.click('.mass_schedule');
    await page.click('.mass_mode_once');
    await page.click('.mass_once_time');
    // Tomorrow's day cell, in the next month's page when it is not shown.
    const markTomorrow = () => page.evaluate(() => {
      const tomorrow = new Date();
      tomorrow.setDate(tomorrow.getDate() + 1);
      const day = Array.from(document.querySelectorAll('.flatpickr-calendar.open .flatpickr-day'))
        .find((d) => d.dateObj && d.dateObj.toDateString() === tomorrow.toDateString());
      if (day) day.setAttribute('data-tomorrow', '');
      return !!day;
    });
    if (!await markTomorrow()) {
      await page.click('.flatpickr-calendar.open .flatpickr-next-month');
      assert.ok(await markTomorrow());
    }
    await page.click('.flatpickr-calendar.open [data-tomorrow]');
    for (const [field, value] of [['hour', '13'], ['minute', '00'], ['second', '00']]) {
      await page.fill('.flatpickr-calendar.open .flatpickr-' + field, value);
      await page.keyboard.press('Tab');
    }
    await saveScreenshot(page, 'assistant-schedule.png');
    const expected = await page.evaluate(() => {
      const at = new Date();
      at.setDate(at.getDate() + 1);
      at.setHours(13, 0, 0, 0);
      return window.flatpickr.formatDate(at, 'Y-m-d H:i:S');
    });
    assert.equal(await page.inputValue('.mass_once_time'), expected);
    await page.keyboard.press('Escape');
    await page.click('.mass_confirm');

    const bridge = await page.evaluate(() => ({
      render: window.__bridge.render, alerts: window.__bridge.alerts, pwned: window.__pwned,
      images: document.querySelectorAll('.mass_part img').length, lists: document.querySelectorAll('.mass_list').length,
      rows: Array.from(document.querySelectorAll('.mass_list .mass_task_row .mass_task_name'), (e) => e.textContent)
    }));
    assert.deepEqual(bridge.alerts, []);
    const add = bridge.render.map((text) => JSON.parse(text)).find((c) => c.type === 'WxAddGroupMsgTask');
    assert.deepEqual(add, {
      type: 'WxAddGroupMsgTask',
      values: {
        taskInfo: {
          taskName: '周五活动',
          contacts: [
            { nick: ASSISTANT_CONTACTS[0].NickName, remarkName: 'Alice (VIP)' },
            { nick: '<img src=x onerror="window.__pwned=1">Raw', remarkName: '' },
            { nick: '售后群', remarkName: '' }
          ],
          msg: '本周五全场八折，欢迎光临！',
          interver: 3
        },
        role: { time: expected },
        uin: String(ACCOUNT.Uin)
      }
    });
    assert.deepEqual([bridge.lists, bridge.rows], [1, ['周五活动']]);
    assert.equal(bridge.images, 0);
    assert.equal(bridge.pwned, undefined);
  } finally {
    await close();
  }
});
