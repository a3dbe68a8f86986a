// Test harness of the injected script: the fake web WeChat page under jsdom
// with fake timers, the render-process bridge stubbed and recording, and the
// built script injected as the client injects it.
'use strict';

const fs = require('fs');
const path = require('path');
const { JSDOM, ResourceLoader, VirtualConsole } = require('jsdom');
const FakeTimers = require('@sinonjs/fake-timers');
const { ACCOUNT, CONTACTS, CHATS } = require('./sampleAccount');

// Local times (the date picker's texts) are those of the product's users.
process.env.TZ = 'Asia/Shanghai';

const ROOT = path.resolve(__dirname, '../..');
const FIXTURES = path.join(__dirname, 'fixtures');
const PAGE_ORIGIN = 'https://wx.example.test';
const PAGE_URL = PAGE_ORIGIN + '/?lang=zh_CN';
const START_TIME = Date.UTC(2024, 4, 6, 2, 0, 0);
const DEFAULT_STATIC_HOST = 'https://static.zel.example';
const STATIC_HOST = process.env.ZEL_STATIC_HOST || DEFAULT_STATIC_HOST;
const SPACER = STATIC_HOST + '/zel/dist/fixed/img/spacer.gif';

const VENDOR = {
  'jquery.js': 'jquery/dist/jquery.js',
  'angular.js': 'angular/angular.js'
};

// The file behind a path of the fake page's site, or null.
function pageFile(urlPath) {
  const name = decodeURIComponent(urlPath).replace(/^\/+/, '') || 'index.html';
  if (name.startsWith('vendor/')) {
    const vendor = VENDOR[name.slice('vendor/'.length)];
    return vendor ? path.join(__dirname, 'node_modules', vendor) : null;
  }
  const file = path.join(FIXTURES, name);
  return file.startsWith(FIXTURES + path.sep) && fs.existsSync(file) ? file : null;
}

// The built script, decoded from UTF-16LE after its byte-order mark.
function readInjectedScript() {
  const file = process.env.ZEL_INJECTED_SCRIPT ||
    path.join(ROOT, 'build/default/client/resources/script/injected_script.js');
  const bytes = fs.readFileSync(file);
  if (bytes[0] !== 0xff || bytes[1] !== 0xfe) throw new Error(file + ' does not start with the UTF-16LE byte-order mark');
  return bytes.subarray(2).toString('utf16le');
}

class PageLoader extends ResourceLoader {
  fetch(url) {
    const file = pageFile(new URL(url).pathname);
    return file ? Promise.resolve(fs.readFileSync(file)) : Promise.reject(new Error('no such file: ' + url));
  }
}

// What the client's side of the page sees: cefQuery requests, rendereRecvFunc
// texts (both also in one sequence), registerKsFunc registrations (by the
// render-process bridge's rules) and alerts. record.store, when set, plays
// the render process's task store: it gets each rendereRecvFunc text.
function installBridge(window, record) {
  window.cefQuery = function (query) {
    record.queries.push(query.request);
    record.sequence.push(query.request);
    record.persistent.push(query.persistent);
    query.onSuccess(JSON.parse(query.request).type + ' success.');
  };
  window.rendereRecvFunc = function (text) {
    record.render.push(text);
    record.sequence.push(text);
    if (record.store) record.store(JSON.parse(text));
    return 'rendereRecvFunc: ' + JSON.parse(text).type + ' success';
  };
  window.registerKsFunc = function (...args) {
    let name;
    let fn;
    if (args.length === 1 && typeof args[0] === 'function') {
      [fn] = args;
      name = fn.name;
    } else if (args.length === 2 && typeof args[0] === 'string' && typeof args[1] === 'function') {
      [name, fn] = args;
    } else {
      record.registrations.push('Fail');
      return 'Fail';
    }
    if (!name) return undefined;
    record.registrations.push(name);
    if (!(name in record.registered)) record.registered[name] = fn;
    return 'registerKsFunc:' + name + ' success';
  };
  window.alert = (text) => record.alerts.push(String(text));
}

class Page {
  constructor(dom, clock, record) {
    this.dom = dom;
    this.window = dom.window;
    this.document = dom.window.document;
    this.clock = clock;
    this.record = record;
    this.fake = dom.window.fakeWechat;
  }

  inject() {
    this.window.eval(readInjectedScript());
  }

  // jQuery runs its ready handlers, AngularJS's bootstrap among them, from a timer.
  bootstrap() {
    this.tick(0);
    if (!this.window.angular.element(this.document.body).scope()) throw new Error('the fake page did not bootstrap');
  }

  tick(ms) {
    this.clock.tick(ms);
  }

  // A page function as the render process calls it: one argument, no receiver.
  call(name, argument) {
    const fn = this.record.registered[name];
    if (!fn) throw new Error(name + ' is not registered');
    return fn.call(undefined, argument);
  }

  // Parsed cefQuery requests, all or of one type.
  queries(type) {
    return this.record.queries.map((text) => JSON.parse(text)).filter((q) => !type || q.type === type);
  }

  renders(type) {
    return this.record.render.map((text) => JSON.parse(text)).filter((c) => !type || c.type === type);
  }

  clearRecord() {
    this.record.queries.length = 0;
    this.record.persistent.length = 0;
    this.record.render.length = 0;
    this.record.sequence.length = 0;
    this.record.alerts.length = 0;
    this.record.console.length = 0;
  }

  $(selector) {
    return this.document.querySelector(selector);
  }

  click(selector) {
    const element = this.$(selector);
    if (!element) throw new Error('no element ' + selector);
    element.click();
  }

  close() {
    this.clock.uninstall();
    this.window.close();
  }
}

// Opens the fake page, by default with AngularJS bootstrapped; the script is
// not injected yet.
async function openPage({ bootstrap = true } = {}) {
  const record = {
    queries: [], persistent: [], render: [], sequence: [], registrations: [], registered: {}, alerts: [], errors: [],
    console: [], store: null
  };
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('error', (...args) => record.errors.push(args.join(' ')));
  virtualConsole.on('log', (...args) => record.console.push(args.join(' ')));
  virtualConsole.on('jsdomError', (error) => record.errors.push(error.message));
  let clock;
  const dom = new JSDOM(fs.readFileSync(path.join(FIXTURES, 'index.html')), {
    url: PAGE_URL,
    runScripts: 'dangerously',
    resources: new PageLoader(),
    virtualConsole,
    beforeParse(window) {
      clock = FakeTimers.withGlobal(window).install({
        now: START_TIME,
        toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date']
      });
      installBridge(window, record);
    }
  });
  await new Promise((resolve) => dom.window.addEventListener('load', resolve));
  const page = new Page(dom, clock, record);
  if (bootstrap) page.bootstrap();
  return page;
}

function copy(value) {
  return JSON.parse(JSON.stringify(value));
}

// The fake page with the sample account's contacts and chats, not logged in
// and without the script.
async function pageWithContacts(contacts = CONTACTS) {
  const page = await openPage();
  page.fake.load(copy(contacts), copy(CHATS));
  return page;
}

// The same with the script injected and the account logged in; nothing
// recorded yet.
async function loggedInPage(contacts = CONTACTS) {
  const page = await pageWithContacts(contacts);
  page.inject();
  page.fake.login(copy(ACCOUNT));
  page.clearRecord();
  return page;
}

// Contract fixtures: what the script sent (request texts, by case name),
// checked in under tests/script/contract/ and read by the native tests of the
// page protocol. A run compares the script's output with them; with
// ZEL_UPDATE_CONTRACT=1 (scripts/update-script-contract.sh) it rewrites them.
const CONTRACT_DIR = path.join(__dirname, 'contract');

class Contract {
  constructor(fileName, dir = CONTRACT_DIR) {
    this.file = path.join(dir, fileName);
    this.cases = {};
  }

  add(name, value) {
    this.cases[name] = value;
  }

  // The fixtures hold the default static host, whatever the build was
  // configured with.
  text() {
    const sorted = {};
    Object.keys(this.cases).sort().forEach((name) => { sorted[name] = this.cases[name]; });
    return JSON.stringify(sorted, null, 2).split(STATIC_HOST).join(DEFAULT_STATIC_HOST) + '\n';
  }

  // Throws, naming the cases, when the checked-in file differs from what the
  // script sent in this run.
  check(update = process.env.ZEL_UPDATE_CONTRACT === '1') {
    const text = this.text();
    const old = fs.existsSync(this.file) ? fs.readFileSync(this.file, 'utf8') : null;
    if (old === text) return;
    if (update) {
      fs.mkdirSync(path.dirname(this.file), { recursive: true });
      fs.writeFileSync(this.file, text);
      return;
    }
    let stored = {};
    try {
      stored = old === null ? {} : JSON.parse(old);
    } catch (e) {
      stored = {};
    }
    const names = new Set(Object.keys(stored).concat(Object.keys(this.cases)));
    const now = JSON.parse(text);
    const changed = Array.from(names).sort().filter((name) => JSON.stringify(stored[name]) !== JSON.stringify(now[name]));
    throw new Error(path.relative(ROOT, this.file) + ' differs from what the script sent' +
      (changed.length ? ' in: ' + changed.join('; ') : ' (layout)') +
      '. If the change is intended, rewrite the fixtures with scripts/update-script-contract.sh');
  }
}

// The last test of a file: its contract fixtures match the script's output.
function checkContracts(...contracts) {
  require('node:test').test('the contract fixtures hold what the script sent', () => {
    contracts.forEach((contract) => contract.check());
  });
}

module.exports = {
  openPage, pageWithContacts, loggedInPage, copy, readInjectedScript, pageFile, Contract, checkContracts, PAGE_ORIGIN,
  SPACER
};
