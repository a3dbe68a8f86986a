#!/usr/bin/env node
// Recipient resolution of the group-message assistant, in the fake web WeChat
// page in headless chromium: 3,000 contacts, a task of 200 stored recipients.
// Times, inside the page, the edit dialog of the task (resolution and its
// summary) and a due task ("cefMassSend": resolution, the report and the
// first send); medians of several runs. Target: under 0.2 s.
//
//   cmake --build --preset default --target script_bench
'use strict';

const { openBrowserPage } = require('../../tests/script/browser');
const { ACCOUNT, CONTACTS } = require('../../tests/script/sampleAccount');

const CONTACT_COUNT = 3000;
const RECIPIENT_COUNT = 200;
const RUNS = 7;
const TARGET_MS = 200;

// Every third nick name carries emoji markup, every second contact a remark.
function nick(i) {
  return '客户' + i + (i % 3 === 0 ? '<span class="emoji emoji1f60' + (i % 10) + '"></span>' : '');
}

function contacts() {
  const list = CONTACTS.slice();
  for (let i = 0; i < CONTACT_COUNT; i++) {
    list.push({ UserName: '@c' + i, NickName: nick(i), RemarkName: i % 2 ? '备注' + i : '', HeadImgUrl: '/icon/c' + i });
  }
  return list;
}

// Recipients spread over the contacts, stored as the assistant stores them.
function recipients() {
  const list = [];
  for (let i = 0; i < RECIPIENT_COUNT; i++) {
    const n = Math.floor(i * CONTACT_COUNT / RECIPIENT_COUNT) + 1;
    list.push({ nick: nick(n), remarkName: n % 2 ? '备注' + n : '' });
  }
  return list;
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const { page, close } = await openBrowserPage();
  try {
    const result = await page.evaluate(({ account, contacts, info, runs }) => {
      window.fakeWechat.load(contacts, []);
      window.fakeWechat.login(account);
      const task = { id: 1, uin: String(account.Uin), lastEditTime: 1, taskInfo: info, role: { time: '2030-01-01 00:00:00' } };
      const edit = [];
      const send = [];
      let summary = '';
      for (let run = 0; run < runs; run++) {
        window.__bridge.registered.massOrderList(JSON.stringify([task]));
        let start = performance.now();
        document.querySelector('.mass_edit_task').click();
        edit.push(performance.now() - start);
        summary = document.querySelector('.mass_summary').textContent;
        document.querySelector('.mass_list .mass_close').click();
        start = performance.now();
        window.__bridge.registered.cefMassSend(JSON.stringify(info));
        send.push(performance.now() - start);
      }
      return { edit, send, summary };
    }, { account: ACCOUNT, contacts: contacts(), info: { taskName: 'bench', contacts: recipients(), msg: 'hi', interver: 10 }, runs: RUNS });
    const expected = '已选' + RECIPIENT_COUNT + '个联系人，0个群聊';
    if (result.summary !== expected) throw new Error('the recipients resolved to "' + result.summary + '"');
    const edit = median(result.edit);
    console.log('contacts ' + CONTACT_COUNT + ', recipients ' + RECIPIENT_COUNT + ', runs ' + RUNS + ' (headless chromium)');
    console.log('edit dialog of the task (resolution): median ' + edit.toFixed(1) + ' ms');
    console.log('due task (cefMassSend):               median ' + median(result.send).toFixed(1) + ' ms');
    console.log('resolution / target (' + TARGET_MS + ' ms): ' + (edit / TARGET_MS).toFixed(3));
  } finally {
    await close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
