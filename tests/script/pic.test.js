// The picture viewer "pic.html" as the build places it beside the program,
// opened as a file in headless chromium with "?img=" and a picture address.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { launchChromium } = require('./browser');
const { servePictures } = require('./server');

const PIC_PAGE = process.env.ZEL_PIC_PAGE || path.resolve(__dirname, '../../build/default/client/pic.html');

// Opens the viewer for `picture` and waits until its img has finished (loaded
// or failed); resolves to what the page then holds and the dialogs it opened.
async function view(page, picture) {
  const dialogs = [];
  const onDialog = (dialog) => {
    dialogs.push(dialog.type() + ': ' + dialog.message());
    dialog.dismiss().catch(() => {});
  };
  page.on('dialog', onDialog);
  try {
    await page.goto(pathToFileURL(PIC_PAGE).href + '?img=' + picture);
    await page.waitForFunction(() => document.images.length !== 1 || document.images[0].complete);
    // Handlers that markup could have added run after the load fails.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    const seen = await page.evaluate(() => ({
      images: document.images.length,
      scripts: document.scripts.length,
      bodyChildren: Array.from(document.body.children).map((e) => e.tagName),
      src: document.images[0] && document.images[0].src,
      srcAttribute: document.images[0] && document.images[0].getAttribute('src'),
      loaded: document.images[0] && document.images[0].naturalWidth > 0,
      flagged: window.__hit === true
    }));
    return { ...seen, dialogs };
  } finally {
    page.off('dialog', onDialog);
  }
}

test('the build places the viewer beside the program', () => {
  assert.ok(fs.existsSync(PIC_PAGE), PIC_PAGE);
  const html = fs.readFileSync(PIC_PAGE, 'utf8');
  assert.equal((html.match(/<img\b/g) || []).length, 1);
  for (const sink of ['innerHTML', 'outerHTML', 'insertAdjacentHTML', 'document.write', 'createContextualFragment']) {
    assert.ok(!html.includes(sink), sink);
  }
  assert.ok(!/<script[^>]*\bsrc=/.test(html), 'no script library');
});

test('the picture address becomes the src of the one img unaltered and is requested', async () => {
  const pictures = await servePictures();
  const chromium = await launchChromium();
  try {
    const cases = [
      { name: 'query with "&" and a percent escape, then a fragment', path: '/p/a.png?w=1&h=2&name=%E5%9B%BE%20x', fragment: '#part' },
      { name: 'a second "?img=" inside the picture address', path: '/show?img=b.png&x=1', fragment: '' }
    ];
    for (const c of cases) {
      const picture = pictures.origin + c.path + c.fragment;
      const seen = await view(chromium.page, picture);
      assert.equal(seen.src, picture, c.name);
      assert.equal(seen.srcAttribute, picture, c.name);
      assert.ok(seen.loaded, c.name);
      assert.equal(pictures.requests.at(-1), c.path, c.name);
      assert.deepEqual(seen.dialogs, [], c.name);
    }
    assert.equal(pictures.requests.length, cases.length);
  } finally {
    await chromium.close();
    await pictures.close();
  }
});

test('addresses holding quotes, markup or script add nothing to the page and run nothing', async () => {
  const chromium = await launchChromium();
  try {
    const hostile = [
      'x" onerror="alert(2)" data-x="',
      "x' onerror='alert(3)",
      '"><img src=x onerror=alert(4)>',
      '<img onerror=alert(5) src=x>',
      '</script><script>window.__hit=true;alert(6)</script>',
      'javascript:alert(1)',
      'javascript:window.__hit=true',
      'data:text/html,<script>alert(7)</script>',
      // Quotes after "#" keep their form in the address.
      "x#'onerror='alert(8)'"
    ];
    for (const picture of hostile) {
      const seen = await view(chromium.page, picture);
      assert.deepEqual(seen.dialogs, [], picture);
      assert.equal(seen.flagged, false, picture);
      assert.equal(seen.images, 1, picture);
      assert.equal(seen.scripts, 1, picture);
      assert.deepEqual(seen.bodyChildren, ['IMG', 'SCRIPT'], picture);
      assert.equal(seen.loaded, false, picture);
    }
  } finally {
    await chromium.close();
  }
});

test('without a picture address the img stays empty', async () => {
  const chromium = await launchChromium();
  try {
    for (const suffix of ['', '?img=']) {
      await chromium.page.goto(pathToFileURL(PIC_PAGE).href + suffix);
      assert.equal(await chromium.page.evaluate(() => document.images[0].getAttribute('src')), null, suffix);
    }
  } finally {
    await chromium.close();
  }
});
