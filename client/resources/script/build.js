#!/usr/bin/env node
// Combines the script's modules into the one injected script: a small module
// loader around the modules, the first of them the entry, written as UTF-16LE
// text with a byte-order mark. Nothing is minified, so functions keep their
// names.
//
//   node build.js --out FILE --static-host URL MODULE...
//
// A MODULE is a path, named "./" + its file name, or NAME=PATH. A .css module
// exports its text. A module "./config.js" with the settings is added.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

function fail(message) {
  console.error('build.js: ' + message);
  process.exit(1);
}

function parseArguments(argv) {
  const options = { modules: [] };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--out' || arg === '--static-host') {
      if (i + 1 >= argv.length) fail(arg + ' needs a value');
      options[arg === '--out' ? 'out' : 'staticHost'] = argv[++i];
    } else {
      const eq = arg.indexOf('=');
      const file = eq < 0 ? arg : arg.slice(eq + 1);
      options.modules.push({ name: eq < 0 ? './' + path.basename(arg) : arg.slice(0, eq), file: file });
    }
  }
  if (!options.out || options.staticHost === undefined || !options.modules.length) {
    fail('usage: build.js --out FILE --static-host URL MODULE...');
  }
  return options;
}

function moduleBody(module) {
  const source = fs.readFileSync(module.file, 'utf8').replace(/^\uFEFF/, '');
  return path.extname(module.file) === '.css' ? 'module.exports = ' + JSON.stringify(source) + ';' : source;
}

function wrap(name, body) {
  return JSON.stringify(name) + ': function (module, exports, require) {\n' + body + '\n}';
}

function combine(options) {
  const config = { staticHost: options.staticHost };
  const modules = options.modules.map((module) => wrap(module.name, moduleBody(module)));
  modules.push(wrap('./config.js', 'module.exports = ' + JSON.stringify(config) + ';'));
  return [
    '(function (modules, entry) {',
    '  \'use strict\';',
    '  var cache = {};',
    '  function require(name) {',
    '    if (!Object.prototype.hasOwnProperty.call(modules, name)) throw new Error(\'module not found: \' + name);',
    '    if (!Object.prototype.hasOwnProperty.call(cache, name)) {',
    '      var module = cache[name] = { exports: {} };',
    '      modules[name].call(module.exports, module, module.exports, require);',
    '    }',
    '    return cache[name].exports;',
    '  }',
    '  require(entry);',
    '})({',
    modules.join(',\n'),
    '}, ' + JSON.stringify(options.modules[0].name) + ');',
    ''
  ].join('\n');
}

const options = parseArguments(process.argv.slice(2));
const text = combine(options);
try {
  new vm.Script(text, { filename: path.basename(options.out) });
} catch (e) {
  fail('the combined script does not parse: ' + e.message);
}
fs.mkdirSync(path.dirname(options.out), { recursive: true });
fs.writeFileSync(options.out, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]));
