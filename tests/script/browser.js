// Headless chromium (Debian's) on the fake page: the bridge stubbed and
// recording in window.__bridge, the built script injected as the client does.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { servePage } = require('./server');
const { readInjectedScript } = require('./harness');

const CHROMIUM = '/usr/bin/chromium';
const ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'
];
const ARTIFACTS = process.env.ZEL_ARTIFACTS_DIR || path.resolve(__dirname, '../artifacts/script');

// The bridge; rendereRecvFunc also plays the task store: it keeps added
// tasks and answers adds and list requests with "massOrderList".
function installBridge() {
  const bridge = window.__bridge = { queries: [], render: [], registered: {}, alerts: [], tasks: [] };
  window.cefQuery = (query) => {
    bridge.queries.push(query.request);
    query.onSuccess(JSON.parse(query.request).type + ' success.');
  };
  window.rendereRecvFunc = (text) => {
    bridge.render.push(text);
    const command = JSON.parse(text);
    if (command.type === 'WxAddGroupMsgTask') bridge.tasks.unshift({ ...command.values, id: bridge.tasks.length });
    if (command.type === 'WxAddGroupMsgTask' || command.type === 'WxUpdateGroupMsgTaskList') {
      bridge.registered.massOrderList(JSON.stringify(bridge.tasks));
    }
    return 'rendereRecvFunc: ' + JSON.parse(text).type + ' success';
  };
  window.registerKsFunc = (...args) => {
    const [name, fn] = args.length === 1 ? [args[0].name, args[0]] : args;
    if (!(name in bridge.registered)) bridge.registered[name] = fn;
    return 'registerKsFunc:' + name + ' success';
  };
  window.alert = (text) => bridge.alerts.push(String(text));
}

// Headless chromium with a fresh profile; resolves to {context, page, close()}.
async function launchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-chromium-'));
  let context = null;
  const close = async () => {
    if (context) await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM, headless: true, args: ARGS, viewport: { width: 900, height: 600 }, timezoneId: 'Asia/Shanghai'
    });
    const page = context.pages()[0] || await context.newPage();
    return { context, page, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// Opens the fake page in a fresh profile; resolves to {page, close()}.
async function openBrowserPage() {
  const site = await servePage();
  let browser;
  try {
    browser = await launchChromium();
  } catch (e) {
    await site.close();
    throw e;
  }
  const close = async () => {
    await browser.close();
    await site.close();
  };
  try {
    const page = browser.page;
    await page.addInitScript(installBridge);
    await page.goto(site.origin + '/index.html');
    await page.waitForFunction(() => window.angular && window.angular.element(document.body).scope());
    await page.evaluate((script) => { (0, eval)(script); }, readInjectedScript());
    return { page, close };
  } catch (e) {
    await close();
    throw e;
  }
}

async function saveScreenshot(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, name);
  await page.screenshot({ path: file });
  return file;
}

module.exports = { launchChromium, openBrowserPage, saveScreenshot };
