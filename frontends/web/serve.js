// A small static server for the browser form, on 127.0.0.1 only.
//   node frontends/web/serve.js DIR [PORT]   serves DIR and prints its address
// As a module: serve(roots, port) resolves to { server, url }; roots maps
// address prefixes to folders ({ '/': 'dist/web', '/tests/': 'tests/web' }).
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.dat': 'text/plain; charset=utf-8',
};

function resolve(roots, urlPath) {
  const prefixes = Object.keys(roots).sort((a, b) => b.length - a.length);
  for (const prefix of prefixes) {
    if (!urlPath.startsWith(prefix)) continue;
    const root = path.resolve(roots[prefix]);
    const file = path.resolve(root, '.' + path.posix.normalize('/' + urlPath.slice(prefix.length)));
    if (file !== root && !file.startsWith(root + path.sep)) return null;  // outside the folder
    return file;
  }
  return null;
}

function serve(roots, port = 0) {
  const server = http.createServer((request, response) => {
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch (e) {
      response.writeHead(400).end();
      return;
    }
    if (urlPath.endsWith('/')) urlPath += 'index.html';
    const file = resolve(roots, urlPath);
    fs.readFile(file || '', (error, data) => {
      if (error || !file) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      response.writeHead(200, {
        'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(data);
    });
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolvePromise({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

module.exports = { serve };

if (require.main === module) {
  const dir = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  if (!dir || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node frontends/web/serve.js DIR [PORT]');
    process.exit(2);
  }
  serve({ '/': dir }, port).then(({ url }) => {
    console.log(`quibbo: playing at ${url} (Ctrl+C stops the server)`);
  }, (error) => {
    console.error(`quibbo: cannot serve on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
}
