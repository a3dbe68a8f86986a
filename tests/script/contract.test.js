// The check of the contract fixtures: the script tests fail when what the
// script sent differs from the checked-in fixtures, unless they are rewritten
// on purpose.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { test, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { Contract } = require('./harness');

let dir;
afterEach(() => fs.rmSync(dir, { recursive: true, force: true }));

function contract(cases) {
  const c = new Contract('cases.json', dir);
  Object.entries(cases).forEach(([name, text]) => c.add(name, text));
  return c;
}

test('a fixture equal to the output passes; a changed, missing or extra case fails with its name', () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-contract-'));
  const file = path.join(dir, 'cases.json');
  fs.writeFileSync(file, contract({ a: '{"type":"A"}', b: '{"type":"B"}' }).text());
  contract({ b: '{"type":"B"}', a: '{"type":"A"}' }).check(false);
  const cases = [
    ['changed', { a: '{"type":"A","values":{}}', b: '{"type":"B"}' }, /in: a\b/],
    ['missing', { b: '{"type":"B"}' }, /in: a\b/],
    ['extra', { a: '{"type":"A"}', b: '{"type":"B"}', c: '{}' }, /in: c\b/]
  ];
  for (const [name, output, names] of cases) {
    assert.throws(() => contract(output).check(false), (e) => names.test(e.message) &&
      /scripts\/update-script-contract\.sh/.test(e.message), name);
  }
  assert.equal(fs.readFileSync(file, 'utf8'), contract({ a: '{"type":"A"}', b: '{"type":"B"}' }).text());
});

test('without a fixture the check fails; in update mode it writes the fixture', () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-contract-'));
  const output = contract({ a: '{"type":"A"}' });
  assert.throws(() => output.check(false));
  output.check(true);
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(dir, 'cases.json'), 'utf8')), { a: '{"type":"A"}' });
  output.check(false);
});
