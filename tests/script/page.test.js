// The injected script in the fake web WeChat page (jsdom, fake timers): its
// reports and what its page functions do to the page. The request texts it
// sends are kept as contract fixtures for the native side.
'use strict';

const { describe, test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { openPage, pageWithContacts, loggedInPage, copy, Contract, checkContracts, PAGE_ORIGIN, SPACER } = require('./harness');
const { ACCOUNT } = require('./sampleAccount');

const queryContract = new Contract('page_queries.json');
const renderContract = new Contract('render_commands.json');
// How the script calls cefQuery, besides the request text.
const queryFlags = new Contract('query_flags.json');

const UIN = String(ACCOUNT.Uin);
const OWN_NICK = '客服小王<span class="emoji emoji1f60a emojiClass"></span>';
const ALICE_NICK = 'Alice<img class="emoji emoji1f604 emojiClass" src="' + SPACER + '">';
const ALICE_HEAD = PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgeticon?username=@alice';
const GROUP_HEAD = PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetheadimg?username=@@group';
const CAROL_HEAD = PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgeticon?username=@carol';
const FILE_HELPER_HEAD = PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgeticon?username=filehelper';

// The last request text of a type, as sent.
function lastText(page, type) {
  const texts = page.record.queries.filter((text) => JSON.parse(text).type === type);
  assert.ok(texts.length, 'no ' + type + ' was sent');
  return texts[texts.length - 1];
}

function currentUserName(page) {
  return page.window.angular.element(page.$('.chat_list')).scope().currentUserName;
}

describe('start-up', () => {
  let page;
  afterEach(() => page.close());

  test('waits for the page scopes, retrying every 300 ms, then registers the page functions in order', async () => {
    page = await openPage({ bootstrap: false });
    page.inject();
    page.bootstrap();
    page.tick(299);
    assert.deepEqual(page.record.registrations, []);
    page.tick(1);
    assert.deepEqual(page.record.registrations,
      ['WxinsertText', 'KSdownload', 'WxClickSendMsg', 'WxItemClick', 'WxRobotSendMsg', 'WxJumpChatPosition',
        'massOrderList', 'cefMassSend']);
    assert.deepEqual(page.record.errors, []);
  });

  test('adds the style element "newstyle" once', async () => {
    page = await pageWithContacts();
    page.inject();
    page.inject();
    const styles = page.document.querySelectorAll('style#newstyle');
    assert.equal(styles.length, 1);
    assert.equal(styles[0].parentNode, page.document.head);
    assert.match(styles[0].textContent, /\.massTip/);
  });

  test('without registerKsFunc the script still reports', async () => {
    page = await pageWithContacts();
    delete page.window.registerKsFunc;
    page.inject();
    page.fake.login(copy(ACCOUNT));
    assert.equal(page.queries('Wxlogin').length, 1);
    assert.deepEqual(page.record.errors, []);
  });
});

describe('login and logout', () => {
  let page;
  afterEach(() => page.close());

  test('a login reports "Wxlogin" to the client, then "WxUin" to the render process', async () => {
    page = await pageWithContacts();
    page.inject();
    assert.deepEqual(page.record.queries, []);
    page.fake.login(copy(ACCOUNT));
    const login = lastText(page, 'Wxlogin');
    assert.deepEqual(JSON.parse(login), {
      type: 'Wxlogin',
      values: { uin: UIN, nick: OWN_NICK, headImg: PAGE_ORIGIN + ACCOUNT.HeadImgUrl }
    });
    assert.deepEqual(page.record.persistent, [false]);
    queryFlags.add('persistent', page.record.persistent[0]);
    assert.deepEqual(page.record.render, ['{"type":"WxUin","values":{"uin":"' + UIN + '"}}']);
    queryContract.add('Wxlogin', login);
    renderContract.add('WxUin', page.record.render[0]);
  });

  test('injected into a logged-in page, the script reports the login at once', async () => {
    page = await pageWithContacts();
    page.fake.login(copy(ACCOUNT));
    page.inject();
    assert.equal(page.queries('Wxlogin').length, 1);
    assert.equal(page.renders('WxUin').length, 1);
  });

  test('a login without the account yet is checked again every 300 ms', async () => {
    page = await pageWithContacts();
    page.inject();
    page.fake.login();
    page.tick(300);
    assert.deepEqual(page.queries('Wxlogin'), []);
    page.fake.setAccount(copy(ACCOUNT));
    page.tick(299);
    assert.deepEqual(page.queries('Wxlogin'), []);
    page.tick(1);
    assert.equal(page.queries('Wxlogin').length, 1);
    assert.equal(page.renders('WxUin').length, 1);
  });

  test('the page going back to its login state reports "WxloginOut"', async () => {
    page = await loggedInPage();
    page.fake.expireSession();
    const logout = lastText(page, 'WxloginOut');
    assert.equal(logout, '{"type":"WxloginOut","values":{"uin":"' + UIN + '"}}');
    queryContract.add('WxloginOut', logout);
  });

  test('the logout entry of the system menu reports "WxloginOut"; other entries do not', async () => {
    page = await loggedInPage();
    page.click('.nickname .opt');
    page.click('#mmpop_system_menu li:first-child a');
    assert.deepEqual(page.queries('WxloginOut'), []);
    page.click('.nickname .opt');
    page.click('#mmpop_system_menu li:last-child a');
    // The click is reported in the capture phase; the page's own logout then
    // changes its login state, which reports again.
    assert.deepEqual(page.queries('WxloginOut'), [
      { type: 'WxloginOut', values: { uin: UIN } }, { type: 'WxloginOut', values: { uin: UIN } }
    ]);
  });
});

describe('contact switch', () => {
  const cases = [
    {
      name: 'a friend', userName: '@alice',
      values: {
        NickName: ALICE_NICK, Uin: UIN, Sex: 2, City: '深圳', Province: '广东', UserName: '@alice',
        RemarkName: 'Alice (VIP)', HeadImgUrl: ALICE_HEAD
      }
    },
    {
      name: 'a friend without head image', userName: '@bob',
      values: { NickName: 'Bob', Uin: UIN, Sex: 1, City: '', Province: '', UserName: '@bob', RemarkName: '', HeadImgUrl: '' }
    },
    {
      name: 'a group without nick name', userName: '@@quiet',
      values: {
        NickName: 'Alice、Bob', Uin: UIN, Sex: 0, City: '', Province: '', UserName: '@@quiet', RemarkName: '',
        HeadImgUrl: PAGE_ORIGIN + '/icon/quiet'
      }
    },
    {
      name: 'the file-transfer chat', userName: 'filehelper',
      values: {
        NickName: '文件传输助手', Uin: UIN, Sex: 0, City: '', Province: '', UserName: 'filehelper', RemarkName: '',
        HeadImgUrl: FILE_HELPER_HEAD
      }
    },
    { name: 'a user name missing from the contacts', userName: '@stranger', values: null }
  ];

  let page;
  before(async () => { page = await loggedInPage(); });
  after(() => page.close());

  for (const c of cases) {
    test(c.name, () => {
      page.clearRecord();
      page.fake.openChat(c.userName);
      const switches = page.queries('WxSwitchContacts');
      if (!c.values) {
        assert.deepEqual(switches, []);
        return;
      }
      assert.deepEqual(switches, [{ type: 'WxSwitchContacts', values: c.values }]);
      queryContract.add('WxSwitchContacts ' + c.name, lastText(page, 'WxSwitchContacts'));
    });
  }
});

describe('addresses of head images and media', () => {
  const cases = [
    ['relative: the page origin in front', '/cgi-bin/mmwebwx-bin/webwxgeticon?username=@alice', ALICE_HEAD],
    ['https kept', 'https://img.example.test/a.jpg', 'https://img.example.test/a.jpg'],
    ['http kept', 'http://img.example.test/a.jpg', 'http://img.example.test/a.jpg'],
    ['scheme in capitals kept', 'HTTPS://img.example.test/a.jpg', 'HTTPS://img.example.test/a.jpg'],
    ['protocol-relative: https in front', '//img.example.test/a.jpg', 'https://img.example.test/a.jpg'],
    ['none', '', '']
  ];

  let page;
  before(async () => { page = await loggedInPage(); });
  after(() => page.close());

  for (const [name, address, absolute] of cases) {
    test(name, () => {
      page.fake.openChat('@bob');
      page.fake.apply(() => { page.window._contacts['@alice'].HeadImgUrl = address; });
      page.clearRecord();
      page.fake.openChat('@alice');
      assert.equal(page.queries('WxSwitchContacts')[0].values.HeadImgUrl, absolute);
    });
  }
});

test('unread count: reported when not 0 and different from the last reported count', async () => {
  const page = await loggedInPage();
  const steps = [
    ['a message in a closed chat', () => page.fake.receive('@alice', { MsgId: 'u1', MsgType: 1, Status: 3 }), [1]],
    ['one in another closed chat', () => page.fake.receive('@@group', { MsgId: 'u2', MsgType: 1, Status: 3 }), [2]],
    ['opening the first chat', () => page.fake.openChat('@alice'), [1]],
    ['opening the second chat (0)', () => page.fake.openChat('@@group'), []],
    ['a message again (1, as last reported)', () => page.fake.receive('@bob', { MsgId: 'u3', MsgType: 1, Status: 3 }), []],
    ['another one', () => page.fake.receive('@bob', { MsgId: 'u4', MsgType: 1, Status: 3 }), [2]],
    ['a change that keeps the count', () => page.fake.apply(() => { page.window._contacts['@bob'].City = 'x'; }), []]
  ];
  for (const [name, step, counts] of steps) {
    page.clearRecord();
    step();
    assert.deepEqual(page.queries('WxNoticeCount').map((q) => q.values.count), counts, name);
    if (counts.length) queryContract.add('WxNoticeCount', lastText(page, 'WxNoticeCount'));
  }
  page.close();
});

describe('"WxGotMsg" entry of each kind of message', () => {
  const fromAlice = { FromUserName: '@alice', ToUserName: '@own', CreateTime: 1714960700, Status: 3 };
  const aliceChat = {
    IsChatRoom: false, Uin: UIN, ToUserName: '@own', CreateTime: 1714960700, IsSend: false, HeadImgUrl: ALICE_HEAD,
    RemarkName: 'Alice (VIP)', NickName: ALICE_NICK, FromUserName: '@alice'
  };
  const inGroup = {
    MMIsChatRoom: true, FromUserName: '@@group', ToUserName: '@own', CreateTime: 1714960800, Status: 3
  };
  const groupChat = {
    IsChatRoom: true, Uin: UIN, ToUserName: '@@group', CreateTime: 1714960800, IsSend: false, HeadImgUrl: GROUP_HEAD,
    RemarkName: '', NickName: '售后群', OwnNick: '小王'
  };
  const cases = [
    {
      name: 'text with emoji markup',
      chat: '@alice',
      message: {
        ...fromAlice, MsgId: '2001', MsgType: 1,
        MMDigest: 'hi<span class="emoji emoji2764">❤</span> <img class="emoji emoji1f600" text="_web" src="/s.gif">'
      },
      entry: {
        ...aliceChat, MsgId: '2001', WxMsgType: 1, MsgType: 'text',
        MsgContent: 'hi<span class="emoji emoji2764 emojiClass"></span> <img class="emoji emoji1f600 emojiClass" src="' + SPACER + '">'
      }
    },
    {
      name: 'picture',
      chat: '@alice',
      message: { ...fromAlice, MsgId: '2002', MsgType: 3, MMDigest: '[图片]' },
      entry: {
        ...aliceChat, MsgId: '2002', WxMsgType: 3, MsgType: 'img',
        MsgContent: PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=2002'
      }
    },
    {
      name: 'sticker',
      chat: '@alice',
      message: { ...fromAlice, MsgId: '2003', MsgType: 47, MMDigest: '[动画表情]' },
      entry: {
        ...aliceChat, MsgId: '2003', WxMsgType: 47, MsgType: 'img',
        MsgContent: PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=2003'
      }
    },
    {
      name: 'voice note',
      chat: '@alice',
      message: { ...fromAlice, MsgId: '2004', MsgType: 34, MMDigest: '[语音]', VoiceLength: '4000' },
      entry: {
        ...aliceChat, MsgId: '2004', WxMsgType: 34, MsgType: 'voice', VoiceLength: 4000,
        MsgContent: PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetvoice?msgid=2004'
      }
    },
    {
      name: 'file',
      chat: '@alice',
      message: {
        ...fromAlice, MsgId: '2005', MsgType: 49, AppMsgType: 6, MMDigest: '[文件]report.pdf', FileName: 'report.pdf',
        FileSize: '20480', MMAppMsgDownloadUrl: 'https://file.wx.example.test/cgi-bin/mmwebwx-bin/webwxgetmedia?mediaid=m1'
      },
      entry: {
        ...aliceChat, MsgId: '2005', WxMsgType: 49, MsgType: 'file', FileName: 'report.pdf', FileSize: 20480,
        MsgContent: 'https://file.wx.example.test/cgi-bin/mmwebwx-bin/webwxgetmedia?mediaid=m1'
      }
    },
    {
      name: 'shared link',
      chat: '@alice',
      message: {
        ...fromAlice, MsgId: '2006', MsgType: 49, AppMsgType: 5, MMDigest: '季度报告', Url: 'https://news.example.com/q3'
      },
      entry: { ...aliceChat, MsgId: '2006', WxMsgType: 49, MsgType: 'text', MsgContent: '季度报告https://news.example.com/q3' }
    },
    {
      name: 'location',
      chat: '@alice',
      message: { ...fromAlice, MsgId: '2007', MsgType: 1, MMDigest: '[位置]', MMLocationDesc: '深圳湾公园' },
      entry: { ...aliceChat, MsgId: '2007', WxMsgType: 1, MsgType: 'text', MsgContent: '[位置信息]：[位置]' }
    },
    {
      name: 'contact card',
      chat: '@alice',
      message: { ...fromAlice, MsgId: '2008', MsgType: 42, MMDigest: 'Bob' },
      entry: { ...aliceChat, MsgId: '2008', WxMsgType: 42, MsgType: 'text', MsgContent: '[名片推荐消息]：Bob' }
    },
    {
      name: 'other kind',
      chat: '@alice',
      message: { ...fromAlice, MsgId: '2009', MsgType: 10002, MMDigest: '"Alice" 撤回了一条消息' },
      entry: { ...aliceChat, MsgId: '2009', WxMsgType: 10002, MsgType: 'text', MsgContent: '"Alice" 撤回了一条消息' }
    },
    {
      name: 'own text once sent',
      chat: '@bob',
      own: true,
      message: {
        MsgId: '2010', MsgType: 1, FromUserName: '@own', ToUserName: '@bob', CreateTime: 1714960900, MMStatus: 1,
        MMDigest: 'on my way'
      },
      entry: {
        MsgId: '2010', WxMsgType: 1, MsgType: 'text', MsgContent: 'on my way', IsChatRoom: false, Uin: UIN,
        ToUserName: '@bob', CreateTime: 1714960900, IsSend: true, HeadImgUrl: '', RemarkName: '', NickName: 'Bob',
        FromUserName: '@own'
      }
    },
    {
      name: 'own text to the file-transfer chat',
      chat: 'filehelper',
      own: true,
      message: {
        MsgId: '2011', MsgType: 1, FromUserName: '@own', ToUserName: 'filehelper', CreateTime: 1714960900, MMStatus: 1,
        MMDigest: 'note'
      },
      entry: {
        MsgId: '2011', WxMsgType: 1, MsgType: 'text', MsgContent: 'note', IsChatRoom: false, Uin: UIN,
        ToUserName: 'filehelper', CreateTime: 1714960900, IsSend: true, HeadImgUrl: FILE_HELPER_HEAD, RemarkName: '',
        NickName: '文件传输助手', FromUserName: '@own'
      }
    },
    {
      name: 'group text mentioning the own group name',
      chat: '@@group',
      message: { ...inGroup, MsgId: '2012', MsgType: 1, MMActualSender: '@carol', MMDigest: 'Carol 在群里:请 @小王\u2005看一下' },
      entry: {
        ...groupChat, MsgId: '2012', WxMsgType: 1, MsgType: 'text', MsgContent: '请 @小王\u2005看一下',
        GroupNick: 'Carol 在群里', GroupHeadImgUrl: CAROL_HEAD, isAit: true, exAitMsg: '请 \u2005看一下'
      }
    },
    {
      name: 'group text of a member without a head image of their own',
      chat: '@@group',
      message: { ...inGroup, MsgId: '2013', MsgType: 1, MMActualSender: '@alice', MMDigest: 'Alice:hi all' },
      entry: {
        ...groupChat, MsgId: '2013', WxMsgType: 1, MsgType: 'text', MsgContent: 'hi all',
        GroupNick: 'Alice', GroupHeadImgUrl: ALICE_HEAD, isAit: false, exAitMsg: 'hi all'
      }
    },
    {
      name: 'group picture',
      chat: '@@group',
      message: { ...inGroup, MsgId: '2014', MsgType: 3, MMActualSender: '@carol', MMDigest: 'Carol 在群里:[图片]' },
      entry: {
        ...groupChat, MsgId: '2014', WxMsgType: 3, MsgType: 'img',
        MsgContent: PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=2014',
        GroupNick: 'Carol 在群里', GroupHeadImgUrl: CAROL_HEAD
      }
    },
    {
      name: 'own group text once sent',
      chat: '@@group',
      own: true,
      message: {
        MsgId: '2015', MsgType: 1, MMIsChatRoom: true, FromUserName: '@own', ToUserName: '@@group', MMActualSender: '@own',
        CreateTime: 1714960800, MMStatus: 1, MMDigest: 'note: 10:00'
      },
      entry: {
        ...groupChat, MsgId: '2015', WxMsgType: 1, MsgType: 'text', MsgContent: 'note: 10:00', IsSend: true,
        GroupNick: '小王', GroupHeadImgUrl: '', isAit: false, exAitMsg: 'note: 10:00'
      }
    },
    {
      name: 'group notice without a sender',
      chat: '@@group',
      message: { ...inGroup, MsgId: '2016', MsgType: 10000, MMActualSender: '', MMDigest: '"Dave"加入了群聊' },
      entry: {
        ...groupChat, MsgId: '2016', WxMsgType: 10000, MsgType: 'text', MsgContent: '"Dave"加入了群聊',
        GroupNick: '系统消息', GroupHeadImgUrl: ''
      }
    },
    {
      name: 'group without the own user and without a nick name',
      chat: '@@quiet',
      message: { ...inGroup, FromUserName: '@@quiet', MsgId: '2017', MsgType: 1, MMActualSender: '@bob', MMDigest: 'Bob:@小王\u2005hi' },
      entry: {
        IsChatRoom: true, Uin: UIN, ToUserName: '@@quiet', CreateTime: 1714960800, IsSend: false,
        HeadImgUrl: PAGE_ORIGIN + '/icon/quiet', RemarkName: '', NickName: 'Alice、Bob',
        MsgId: '2017', WxMsgType: 1, MsgType: 'text', MsgContent: '@小王\u2005hi', GroupNick: 'Bob', GroupHeadImgUrl: ''
      }
    },
    {
      name: 'chat missing from the contacts',
      chat: '@stranger',
      message: { ...fromAlice, FromUserName: '@stranger', MsgId: '2018', MsgType: 1, MMDigest: 'hello?' },
      entry: {
        ...aliceChat, FromUserName: '@stranger', HeadImgUrl: '', RemarkName: '', NickName: '',
        MsgId: '2018', WxMsgType: 1, MsgType: 'text', MsgContent: 'hello?'
      }
    }
  ];

  let page;
  before(async () => { page = await loggedInPage(); });
  after(() => page.close());

  for (const c of cases) {
    test(c.name, () => {
      page.clearRecord();
      page.tick(1000);
      const message = copy(c.message);
      page.fake.receive(c.chat, message);
      if (c.own) {
        assert.deepEqual(page.queries('WxGotMsg'), [], 'reported before it was sent');
        page.fake.apply(() => { message.MMStatus = 2; message.MMIsSend = true; });
      }
      const reports = page.queries('WxGotMsg');
      assert.equal(reports.length, 1);
      assert.deepEqual(reports[0].values, [{ ReceivedTime: page.window.Date.now(), ...c.entry }]);
      queryContract.add('WxGotMsg ' + c.name, lastText(page, 'WxGotMsg'));
    });
  }
});

describe('mentions of the own group name ("小王")', () => {
  const cases = [
    ['before U+2005', '@小王\u2005看一下', true, '\u2005看一下'],
    ['before a space', '@小王 看一下', true, ' 看一下'],
    ['at the end', '看一下 @小王', true, '看一下 '],
    ['twice', '@小王\u2005和 @小王\u2005', true, '\u2005和 \u2005'],
    ['before U+3000', '@小王\u3000看一下', true, '\u3000看一下'],
    ['before a line break', '@小王\n看一下', true, '\n看一下'],
    ['before a <br/>', '@小王<br/>看一下', true, '<br>看一下'],
    ['before an emoji span', '@小王<span class="emoji emoji1f604"></span>', true, '<span class="emoji emoji1f604"></span>'],
    ['before &nbsp;', '@小王&nbsp;看一下', true, '&nbsp;看一下'],
    ...[',', '，', ':', '：', '!', '?', '。', '、', '…'].map((p) => ['before "' + p + '"', '@小王' + p + '看一下', true, p + '看一下']),
    ['inside a longer name', '@小王八\u2005看一下', false, '@小王八\u2005看一下'],
    ['before a Latin letter', '@小王a 看一下', false, '@小王a 看一下'],
    ['before a digit', '@小王2 看一下', false, '@小王2 看一下'],
    ['once as a mention, once inside a longer name', '@小王八 @小王，', true, '@小王八 ，'],
    ['the name without the at sign', '小王 看一下', false, '小王 看一下'],
    ['next to an emoji image',
      '<img class="emoji emoji1f44d" text="_web" src="/s.gif">@小王\u2005',
      true, '<span class="emoji emoji1f44d"></span>\u2005'],
    ['before an emoji image', '@小王<img class="emoji emoji1f44d" text="_web" src="/s.gif">看',
      true, '<span class="emoji emoji1f44d"></span>看']
  ];

  let page;
  before(async () => { page = await loggedInPage(); });
  after(() => page.close());

  cases.forEach(([name, text, isAit, exAitMsg], i) => {
    test(name, () => {
      page.clearRecord();
      page.fake.receive('@@group', {
        MsgId: 'm' + i, MsgType: 1, MMIsChatRoom: true, FromUserName: '@@group', ToUserName: '@own',
        MMActualSender: '@carol', MMDigest: 'Carol 在群里:' + text, Status: 4
      });
      const [entry] = page.queries('WxGotMsg')[0].values;
      assert.equal(entry.isAit, isAit);
      assert.equal(entry.exAitMsg, exAitMsg);
    });
  });
});

describe('message scan of one change', () => {
  let page;
  afterEach(() => page.close());

  function incoming(id, chat) {
    return { MsgId: id, MsgType: 1, FromUserName: chat, ToUserName: '@own', MMDigest: 'm' + id, Status: 3 };
  }

  test('two incoming messages in one chat and an own message finishing in another give one report', async () => {
    page = await loggedInPage();
    const own = { MsgId: 'o1', MsgType: 1, FromUserName: '@own', ToUserName: '@bob', MMDigest: 'mine', MMStatus: 1 };
    page.fake.receive('@bob', own);
    page.clearRecord();
    page.fake.apply(() => {
      page.window._chatContent['@alice'].push(incoming('a1', '@alice'), incoming('a2', '@alice'));
      own.MMStatus = 2;
    });
    const reports = page.queries('WxGotMsg');
    assert.equal(reports.length, 1);
    assert.deepEqual(reports[0].values.map((e) => e.MsgId), ['a1', 'a2', 'o1']);
  });

  test('a chat whose list got shorter stops the scan of that change', async () => {
    page = await loggedInPage();
    page.fake.receive('@alice', incoming('a1', '@alice'));
    page.fake.receive('@alice', incoming('a2', '@alice'));
    page.clearRecord();
    page.fake.apply(() => {
      page.window._chatContent['@alice'].shift();
      page.window._chatContent['@bob'].push(incoming('b1', '@bob'));
    });
    assert.deepEqual(page.queries('WxGotMsg'), []);
    page.fake.receive('@bob', incoming('b2', '@bob'));
    assert.deepEqual(page.queries('WxGotMsg')[0].values.map((e) => e.MsgId), ['b2']);
  });

  test('a new message that is both sent and received is reported once; earlier messages never', async () => {
    page = await pageWithContacts();
    page.fake.receive('@alice', incoming('old', '@alice'));
    page.inject();
    page.fake.login(copy(ACCOUNT));
    assert.deepEqual(page.queries('WxGotMsg'), []);
    page.fake.receive('@alice', { ...incoming('both', '@alice'), MMStatus: 2, MMIsSend: true });
    assert.deepEqual(page.queries('WxGotMsg').map((r) => r.values.map((e) => e.MsgId)), [['both']]);
  });

  test('a chat that had no list reports all its received messages', async () => {
    page = await loggedInPage();
    page.fake.apply(() => {
      page.window._chatContent['@bob2'] = [incoming('n1', '@bob2'), { ...incoming('n2', '@bob2'), Status: 1 }];
    });
    assert.deepEqual(page.queries('WxGotMsg')[0].values.map((e) => e.MsgId), ['n1']);
  });
});

describe('page functions', () => {
  let page;
  afterEach(() => page.close());

  test('the screenshot button reports "WxScreenshot" and focuses the input box, also after a view load', async () => {
    page = await loggedInPage();
    page.fake.loadView();
    page.click('.web_wechat_screencut');
    assert.deepEqual(page.record.queries, ['{"type":"WxScreenshot"}']);
    assert.equal(page.document.activeElement, page.$('#editArea'));
    assert.equal(page.fake.events.length, 0, 'the page\'s own screenshot action ran');
    queryContract.add('WxScreenshot', page.record.queries[0]);
  });

  test('WxinsertText inserts at the caret and focuses the input box', async () => {
    page = await loggedInPage();
    const editArea = page.$('#editArea');
    editArea.textContent = 'ab';
    const range = page.document.createRange();
    range.setStart(editArea.firstChild, 1);
    range.collapse(true);
    page.window.getSelection().addRange(range);
    page.call('WxinsertText', JSON.stringify({ txt: '<b>X</b>' }));
    assert.equal(editArea.textContent, 'a<b>X</b>b');
    assert.equal(editArea.querySelector('b'), null);
    assert.equal(page.document.activeElement, editArea);
  });

  test('WxClickSendMsg inserts the text and sends it from the open chat', async () => {
    page = await loggedInPage();
    page.fake.openChat('@bob');
    page.call('WxClickSendMsg', JSON.stringify({ txt: '马上到' }));
    assert.equal(page.$('#editArea').textContent, '');
    const sent = page.window._chatContent['@bob'].slice(-1)[0];
    assert.equal(sent.Content, '马上到');
    page.tick(200);
    const [entry] = page.queries('WxGotMsg')[0].values;
    assert.equal(entry.MsgContent, '马上到');
    assert.equal(entry.IsSend, true);
  });

  test('WxRobotSendMsg sends to its chat without opening it or touching the input box', async () => {
    page = await loggedInPage();
    page.fake.openChat('@alice');
    page.$('#editArea').textContent = 'draft';
    page.clearRecord();
    page.call('WxRobotSendMsg', JSON.stringify({ text: '您好，请问有什么可以帮您？', ToUserName: '@@group' }));
    assert.equal(currentUserName(page), '@alice');
    assert.equal(page.$('#editArea').textContent, 'draft');
    const sent = page.window._chatContent['@@group'].slice(-1)[0];
    assert.deepEqual([sent.MsgType, sent.Content, sent.ToUserName], [1, '您好，请问有什么可以帮您？', '@@group']);
    assert.deepEqual(page.queries('WxGotMsg'), []);
    page.tick(200);
    const [entry] = page.queries('WxGotMsg')[0].values;
    assert.deepEqual([entry.IsSend, entry.ToUserName, entry.MsgContent, entry.GroupNick],
      [true, '@@group', '您好，请问有什么可以帮您？', '小王']);
    queryContract.add('WxGotMsg own text sent by WxRobotSendMsg', lastText(page, 'WxGotMsg'));
  });

  describe('WxItemClick', () => {
    const cases = [
      ['by user name', { ToUserName: '@bob2' }, ['@bob2']],
      ['by nick and remark name; a contact without remark name matches too', { NickName: 'Bob', RemarkName: 'Bob (shop)' }, ['@bob', '@bob2']],
      ['by nick name with another remark name', { NickName: 'Bob', RemarkName: 'other' }, ['@bob']],
      ['by the reported (cleaned) nick name', { NickName: ALICE_NICK, RemarkName: 'Alice (VIP)' }, ['@alice']],
      ['by the display name of a group without nick name', { NickName: 'Alice、Bob', RemarkName: '' }, ['@@quiet']],
      ['nobody matches', { NickName: 'Nobody', RemarkName: '' }, []]
    ];
    for (const [name, values, opened] of cases) {
      test(name, async () => {
        page = await loggedInPage();
        const scope = page.window.angular.element(page.$('.contact_list')).scope();
        const dblclick = scope.dblclick;
        const calls = [];
        scope.dblclick = (userName) => { calls.push(userName); dblclick(userName); };
        page.call('WxItemClick', JSON.stringify(values));
        assert.deepEqual(calls, opened);
        assert.equal(currentUserName(page), opened.length ? opened[opened.length - 1] : '');
        assert.equal(page.queries('WxSwitchContacts').length, opened.length ? 1 : 0);
      });
    }
  });

  test('KSdownload points the hidden link at the address, reports "WxDownload" and clicks it', async () => {
    page = await loggedInPage();
    const clicked = [];
    page.document.addEventListener('click', (event) => {
      clicked.push(event.target.href);
      event.preventDefault();
    });
    const first = 'https://file.wx.example.test/cgi-bin/mmwebwx-bin/webwxgetmedia?mediaid=m1&name=a%20b.pdf';
    const second = PAGE_ORIGIN + '/cgi-bin/mmwebwx-bin/webwxgetmsgimg?MsgID=2002';
    page.call('KSdownload', first);
    page.call('KSdownload', second);
    const links = page.document.querySelectorAll('a.downloadImg');
    assert.equal(links.length, 1);
    assert.equal(links[0], page.document.body.lastElementChild);
    assert.ok(links[0].hasAttribute('download'));
    assert.equal(links[0].style.display, 'none');
    assert.deepEqual(clicked, [first, second]);
    assert.deepEqual(page.queries('WxDownload').map((q) => q.values.url), [first, second]);
    queryContract.add('WxDownload', page.record.queries[0]);
  });

  test('KSdownload follows only http and https addresses; without an address it does nothing', async () => {
    page = await loggedInPage();
    const clicked = [];
    page.document.addEventListener('click', (event) => { clicked.push(event.target); event.preventDefault(); });
    for (const address of ['javascript:alert(document.cookie)', 'data:text/html,<script>1</script>', 'file:///etc/passwd', 'http://[bad',
      undefined, '']) {
      page.call('KSdownload', address);
    }
    assert.deepEqual(page.queries('WxDownload'), []);
    assert.deepEqual(clicked, []);
    assert.equal(page.$('a.downloadImg'), null);
  });
});

describe('WxJumpChatPosition', () => {
  let page;
  let scrolled;
  afterEach(() => page.close());

  // jsdom lays nothing out: each message is 40 pixels below the previous one,
  // and the scroll area records where it was scrolled to.
  async function pageWithHistory() {
    page = await loggedInPage();
    Object.defineProperty(page.window.HTMLElement.prototype, 'offsetTop', {
      get() { return Array.prototype.indexOf.call(this.parentNode.children, this) * 40; }
    });
    scrolled = [];
    Object.defineProperty(page.$('.scroll-content'), 'scrollTop', {
      get() { return scrolled[scrolled.length - 1] || 0; },
      set(value) { scrolled.push(value); }
    });
    for (let i = 0; i < 5; i++) {
      page.fake.receive('@bob2', { MsgId: 'h' + i, MsgType: 1, FromUserName: '@bob2', ToUserName: '@own', MMDigest: 'h' + i, Status: 4 });
    }
    page.clearRecord();
  }

  function bubbleColours() {
    return Array.from(page.document.querySelectorAll('.bubble.js_message_bubble')).map((b) => b.style.backgroundColor);
  }

  test('opens the chat, scrolls to the message and marks its bubble 100 ms later', async () => {
    await pageWithHistory();
    page.call('WxJumpChatPosition', JSON.stringify({ UserName: '@bob2', MsgId: 'h3', NickName: '', RemarkName: '' }));
    assert.equal(currentUserName(page), '@bob2');
    page.tick(10);
    assert.deepEqual(scrolled, [120]);
    page.tick(99);
    assert.deepEqual(bubbleColours(), ['', '', '', '', '']);
    page.tick(1);
    assert.deepEqual(bubbleColours(), ['', '', '', 'rgb(255, 253, 56)', '']);
    assert.deepEqual(page.queries('WxJumpError'), []);
  });

  test('an unknown user name falls back to the names; the last match is searched', async () => {
    await pageWithHistory();
    page.call('WxJumpChatPosition', JSON.stringify({ UserName: '@gone', MsgId: 'h1', NickName: 'Bob', RemarkName: 'Bob (shop)' }));
    assert.equal(currentUserName(page), '@bob2');
    page.tick(110);
    assert.deepEqual(scrolled, [40]);
  });

  test('no matching contact: "WxJumpError" with contact false, and an alert', async () => {
    await pageWithHistory();
    page.call('WxJumpChatPosition', JSON.stringify({ UserName: '@gone', MsgId: 'h1', NickName: 'Nobody', RemarkName: '' }));
    assert.deepEqual(page.record.queries, ['{"type":"WxJumpError","values":{"contact":false,"position":false}}']);
    assert.deepEqual(page.record.alerts, ['未找到对应联系人,请手动查找']);
    queryContract.add('WxJumpError contact not found', page.record.queries[0]);
  });

  test('a message that is not in the chat: "WxJumpError" with contact true', async () => {
    await pageWithHistory();
    page.call('WxJumpChatPosition', JSON.stringify({ UserName: '@bob2', MsgId: 'nope', NickName: '', RemarkName: '' }));
    assert.deepEqual(page.queries('WxJumpError'), []);
    page.tick(10);
    assert.deepEqual(page.record.queries.filter((t) => t.includes('WxJumpError')),
      ['{"type":"WxJumpError","values":{"contact":true,"position":false}}']);
    assert.deepEqual(scrolled, []);
    queryContract.add('WxJumpError message not found', lastText(page, 'WxJumpError'));
  });
});

checkContracts(queryContract, renderContract, queryFlags);
