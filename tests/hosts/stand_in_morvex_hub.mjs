// A stand-in for the code-map hub, until its own tool server has `serve`: POST /mcp on
// 127.0.0.1:7978 with the bearer token of $XDG_CONFIG_HOME/morvex/serve-token (made when
// missing), answering initialize (version "0.1.0+stand-in"), tools/list (one tool), ping
// and notifications. It prints its banner once it listens.
// Usage: node stand_in_morvex_hub.mjs
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const tokenFile = path.join(process.env.XDG_CONFIG_HOME, 'morvex', 'serve-token');
if (!fs.existsSync(tokenFile)) {
  fs.mkdirSync(path.dirname(tokenFile), { recursive: true });
  fs.writeFileSync(tokenFile, `${crypto.randomBytes(32).toString('hex')}\n`, { mode: 0o600 });
}
const token = fs.readFileSync(tokenFile, 'utf8').trim();

function answer(frame) {
  switch (frame.method) {
    case 'initialize':
      return {
        protocolVersion: frame.params?.protocolVersion ?? '2025-06-18',
        capabilities: { tools: {} },
        serverInfo: { name: 'morvex', version: '0.1.0+stand-in' },
      };
    case 'tools/list':
      return { tools: [{ name: 'morvex_generate', description: 'Map the code.', inputSchema: { type: 'object' } }] };
    case 'ping':
      return {};
    default:
      return null;
  }
}

const server = http.createServer((req, res) => {
  if (req.url.split('?')[0] !== '/mcp' || req.method !== 'POST') {
    res.writeHead(405).end();
    return;
  }
  if (req.headers.authorization !== `Bearer ${token}`) {
    res.writeHead(401).end();
    return;
  }
  let body = '';
  req.on('data', (chunk) => (body += chunk));
  req.on('end', () => {
    let frame;
    try {
      frame = JSON.parse(body);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (frame.id === undefined) {
      res.writeHead(202).end();
      return;
    }
    const result = answer(frame);
    const reply = result === null
      ? { jsonrpc: '2.0', id: frame.id, error: { code: -32601, message: `unknown method ${frame.method}` } }
      : { jsonrpc: '2.0', id: frame.id, result };
    const text = JSON.stringify(reply);
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) }).end(text);
  });
});
server.listen(7978, '127.0.0.1', () => console.log('morvex stand-in \u2014 MCP over HTTP at http://127.0.0.1:7978/mcp'));
