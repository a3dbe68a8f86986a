// Loopback HTTP servers of the browser tests, on ephemeral ports: the fake
// web WeChat page and pictures.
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
  return listen(server, {});
}

// A 1x1 PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');

// Serves the pixel for every path from 127.0.0.1 and records each request's
// target as sent; resolves to {origin, requests, close()}.
function servePictures() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'Content-Type': 'image/png' });
    response.end(PIXEL);
  });
  return listen(server, { requests });
}

function listen(server, extra) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({
        ...extra,
        origin: 'http://127.0.0.1:' + server.address().port,
        close: () => new Promise((done) => server.close(done))
      });
    });
  });
}

module.exports = { servePage, servePictures };
