// A small static server for the browser form, on 127.0.0.1 only.
//   node frontends/web/serve.js DIR [PORT]   serves DIR and prints its address
// As a module: serve(roots, port) resolves to { server, url }; roots maps
// address prefixes to folders ({ '/': 'dist/web', '/tests/': 'tests/web' }).
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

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

// A build's program files are named by their content (page.ID.js,
// quibbo.ID.js, quibbo.ID.wasm): kept by the browser for good. Everything
// else is asked again each time and answered "not modified" while it is.
const kNamedByContent = /\.[0-9a-f]{16}\.(js|wasm)$/;
const kForGood = 'public, max-age=31536000, immutable';
const kAskAgain = 'no-cache';
const kPacked = new Set(['.html', '.js', '.wasm', '.txt', '.svg', '.webmanifest', '.dat']);

// Each file's packed forms, made once per version of it.
const packedCache = new Map();
function packed(file, stat, data, encoding) {
  const key = `${file}\0${encoding}`;
  const kept = packedCache.get(key);
  if (kept && kept.mtimeMs === stat.mtimeMs && kept.size === stat.size) return kept.body;
  const body = encoding === 'br'
    ? zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 9,
                                                [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length } })
    : zlib.gzipSync(data, { level: 9 });
  packedCache.set(key, { mtimeMs: stat.mtimeMs, size: stat.size, body });
  return body;
}

// The packing the browser takes that we offer, best first, or null.
function encodingFor(request, extension) {
  if (!kPacked.has(extension)) return null;
  const accepted = String(request.headers['accept-encoding'] || '').split(',').map((e) => e.trim().split(';')[0]);
  if (accepted.includes('br')) return 'br';
  if (accepted.includes('gzip')) return 'gzip';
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
    const notFound = () => response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    if (!file) { notFound(); return; }
    fs.stat(file, (statError, stat) => {
      if (statError || !stat.isFile()) { notFound(); return; }
      const extension = path.extname(file);
      const encoding = encodingFor(request, extension);
      const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${encoding ? '-' + encoding : ''}"`;
      const headers = {
        'Content-Type': kTypes[extension] || 'application/octet-stream',
        'Cache-Control': kNamedByContent.test(file) ? kForGood : kAskAgain,
        'ETag': tag,
        'Vary': 'Accept-Encoding',
      };
      if (request.headers['if-none-match'] === tag) {
        response.writeHead(304, headers).end();
        return;
      }
      fs.readFile(file, (error, data) => {
        if (error) { notFound(); return; }
        const body = encoding ? packed(file, stat, data, encoding) : data;
        if (encoding) headers['Content-Encoding'] = encoding;
        headers['Content-Length'] = body.length;
        response.writeHead(200, headers);
        response.end(request.method === 'HEAD' ? undefined : body);
      });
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
