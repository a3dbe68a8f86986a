// The injected script in the fake page in headless chromium, where the page is
// really laid out: the jump to a message, and a picture of the page.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { openBrowserPage, saveScreenshot } = require('./browser');
const { ACCOUNT, CONTACTS, CHATS } = require('./sampleAccount');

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
