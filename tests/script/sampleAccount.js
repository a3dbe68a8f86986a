// One logged-in account of the fake page: its contacts and a group.
'use strict';

const ACCOUNT = {
  Uin: 2233445566,
  UserName: '@own',
  NickName: '客服小王<span class="emoji emoji1f60a">😊</span>',
  HeadImgUrl: '/cgi-bin/mmwebwx-bin/webwxgeticon?username=@own'
};

// Alice's nick name carries the page's emoji markup; Bob has no remark name
// and no head image; the group has no remark name.
const CONTACTS = [
  {
    UserName: '@alice', NickName: 'Alice<img class="emoji emoji1f604" text="_web" src="/zh_CN/htmledition/v2/images/spacer.gif">',
    RemarkName: 'Alice (VIP)', Sex: 2, City: '深圳', Province: '广东',
    HeadImgUrl: '/cgi-bin/mmwebwx-bin/webwxgeticon?username=@alice'
  },
  { UserName: '@bob', NickName: 'Bob', RemarkName: '', Sex: 1, City: '', Province: '', HeadImgUrl: '' },
  { UserName: '@bob2', NickName: 'Bob', RemarkName: 'Bob (shop)', Sex: 1, HeadImgUrl: '/icon/bob2' },
  { UserName: 'filehelper', NickName: '文件传输助手', HeadImgUrl: '/cgi-bin/mmwebwx-bin/webwxgeticon?username=filehelper' },
  {
    UserName: '@@group', NickName: '售后群', RemarkName: '',
    HeadImgUrl: '/cgi-bin/mmwebwx-bin/webwxgetheadimg?username=@@group',
    MemberList: [
      { UserName: '@own', NickName: '客服小王', DisplayName: '小王' },
      { UserName: '@alice', NickName: 'Alice', DisplayName: '' },
      { UserName: '@carol', NickName: 'Carol', DisplayName: 'Carol 在群里', HeadImgUrl: '/cgi-bin/mmwebwx-bin/webwxgeticon?username=@carol' }
    ]
  },
  {
    UserName: '@@quiet', NickName: '', RemarkName: '', HeadImgUrl: '/icon/quiet',
    MemberList: [
      { UserName: '@alice', NickName: 'Alice', DisplayName: '' },
      { UserName: '@bob', NickName: 'Bob', DisplayName: '' }
    ]
  }
];

const CHATS = [
  { UserName: '@alice', messages: [] },
  { UserName: '@@group', messages: [] },
  { UserName: 'filehelper', messages: [] },
  { UserName: '@bob', messages: [] }
];

// For the group-message assistant: Alice is starred; the Danas share nick
// and remark name; the last two carry markup in their nick names, as the page
// holds a typed "<" (escaped) and raw.
const ASSISTANT_CONTACTS = CONTACTS.map((c) => (c.UserName === '@alice' ? { ...c, StarFriend: 1 } : c)).concat([
  { UserName: '@dana1', NickName: 'Dana', RemarkName: 'Shop', HeadImgUrl: '' },
  { UserName: '@dana2', NickName: 'Dana', RemarkName: 'Shop', HeadImgUrl: '' },
  { UserName: '@evil', NickName: '&lt;img src=x onerror=window.__pwned=1&gt;', RemarkName: '' },
  { UserName: '@raw', NickName: '<img src=x onerror="window.__pwned=1">Raw', RemarkName: '' }
]);

module.exports = { ACCOUNT, CONTACTS, CHATS, ASSISTANT_CONTACTS };
