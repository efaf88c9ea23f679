// A proxy in front of a server that counts what it forwards (the headers and
// body of every answer), for the page's load measure and checks. A request
// whose address matches `holdWhile.pattern` waits until `holdWhile.until`
// (a promise) settles, to look at the page meanwhile.
'use strict';
const http = require('http');

function countingProxy(target, holdWhile = null) {
  const counts = { requests: [] };
  const server = http.createServer((request, response) => {
    const forward = () => {
      const out = http.request(target + request.url.slice(1), {
        method: request.method, headers: { ...request.headers, host: new URL(target).host },
      }, (answer) => {
        let bytes = `HTTP/1.1 ${answer.statusCode}\r\n`.length +
          Object.entries(answer.headers).reduce((sum, [k, v]) => sum + `${k}: ${v}\r\n`.length, 2);
        response.writeHead(answer.statusCode, answer.headers);
        answer.on('data', (chunk) => { bytes += chunk.length; response.write(chunk); });
        answer.on('end', () => {
          response.end();
          counts.requests.push({ url: request.url, status: answer.statusCode, bytes });
        });
      });
      out.on('error', () => response.destroy());
      request.pipe(out);
    };
    if (holdWhile && holdWhile.pattern.test(request.url)) holdWhile.until.then(forward, forward);
    else forward();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ server, counts, url: `http://127.0.0.1:${server.address().port}/` });
  }));
}

// What came over the network since request number `from`: bytes, answers and
// the program's (.wasm) downloads.
function countsSince(counts, from = 0) {
  const requests = counts.requests.slice(from);
  return {
    requests,
    bytes: requests.reduce((sum, r) => sum + r.bytes, 0),
    programs: requests.filter((r) => /\.wasm$/.test(r.url) && r.status === 200).length,
  };
}

module.exports = { countingProxy, countsSince };
