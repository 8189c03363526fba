// The MCP conformance suite's server scenarios against the fixture's hubs. Version
// 0.1.10 sends no headers of its own, so a small loopback proxy adds the bearer
// token. tools-call-error expects a result with isError, while a tool error here is
// an error frame: that scenario must fail. Usage: node conformance.mjs FIXTURE_PROGRAM
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { fail, startHub, temporaryHome } from './fixture.mjs';

const program = process.argv[2];
if (!program) fail('usage: node conformance.mjs FIXTURE_PROGRAM');
const { dir, root } = temporaryHome();
const here = path.dirname(fileURLToPath(import.meta.url));
const cli = path.join(here, '..', '..', '..', 'node_modules', '@modelcontextprotocol', 'conformance', 'dist', 'index.js');

// A proxy on a port of the system's choice that forwards to the hub with the token.
function proxyTo(hub) {
  const target = new URL(hub.url);
  const server = http.createServer((req, res) => {
    const headers = { ...req.headers, host: target.host, authorization: `Bearer ${hub.token}` };
    const upstream = http.request(
      { host: target.hostname, port: target.port, path: req.url, method: req.method, headers },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      },
    );
    upstream.on('error', (e) => {
      res.writeHead(502);
      res.end(String(e));
    });
    req.pipe(upstream);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/mcp` })),
  );
}

// Runs one scenario in a child process (the proxy answers meanwhile); its exit code.
function scenario(url, name) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [cli, 'server', '--url', url, '--scenario', name], {
      cwd: dir,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('exit', (code) => resolve({ code, output }));
  });
}

const plan = [
  { config: [], scenarios: ['server-initialize', 'ping', 'tools-list', 'tools-call-simple-text'], pass: true },
  // Failing because the tool's error comes as an error frame, and for no other reason.
  { config: [], scenarios: ['tools-call-error'], pass: false, reason: /MCP error -32603: This tool intentionally returns an error/ },
  { config: ['--codemap', '--busy-reject'], scenarios: ['resources-list', 'resources-read-text'], pass: true },
];
let failed = false;
for (const step of plan) {
  const hub = await startHub(program, root, step.config);
  const proxy = await proxyTo(hub);
  for (const name of step.scenarios) {
    const { code, output } = await scenario(proxy.url, name);
    const passed = code === 0;
    const expected = passed === step.pass && (!step.reason || step.reason.test(output));
    console.log(`${expected ? 'ok' : 'FAIL'}: ${name} ${passed ? 'passed' : 'failed'}${step.pass ? '' : ' (expected: failing by design)'}`);
    if (!expected || process.env.TOOLHOST_PEER_VERBOSE) {
      failed = true;
      console.log(output);
    }
  }
  proxy.server.close();
  hub.child.kill('SIGKILL');
}
if (failed) fail('conformance: an unexpected result');
console.log('conformance peer: all scenarios as expected');
process.exit(0);
