// Serves the fake web WeChat page from 127.0.0.1 on an ephemeral port.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const { pageFile } = require('./harness');

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };

// Resolves to {origin, close()}.
function servePage() {
  const server = http.createServer((request, response) => {
    const file = pageFile(new URL(request.url, 'http://127.0.0.1').pathname);
    if (!file) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: 'http://127.0.0.1:' + server.address().port,
        close: () => new Promise((done) => server.close(done))
      });
    });
  });
}

module.exports = { servePage };
