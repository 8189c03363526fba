// What a caller of the code map's tool server cannot reach, with the MCP SDK's client
// over `morvex mcp` and `morvex serve`: reads of "../", absolute paths and links out of
// the root are refused with the root named, `morvex_generate` writes neither outside the
// root nor through a link; and every request is answered: a line that is not UTF-8 on
// standard input/output, a JSON-RPC batch and a page with a foreign Origin on the hub.
// Usage: node containment.mjs MORVEX_PROGRAM
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { agentEnv, check, fail, startHub, temporaryHome, writeCrate } from './morvex_hub.mjs';

const program = process.argv[2];
if (!program) fail('usage: node containment.mjs MORVEX_PROGRAM');
const { dir, root } = temporaryHome();
writeCrate(root);
const realRoot = fs.realpathSync(root);
// Files beside the project that no tool may show or change.
const outside = path.join(dir, 'outside');
fs.mkdirSync(outside);
const secret = path.join(outside, 'secret.rs');
fs.writeFileSync(secret, 'pub fn secret() {}\n');
const victim = path.join(outside, 'victim.md');
fs.writeFileSync(victim, 'kept\n');
fs.symlinkSync(secret, path.join(root, 'src', 'leak.rs'));
fs.symlinkSync(outside, path.join(root, 'out'));
fs.symlinkSync(victim, path.join(root, 'MAP.md'));
const upward = path.relative(root, secret);

async function refused(client, label, name, args) {
  try {
    const answer = await client.callTool({ name, arguments: args });
    fail(`${label}: ${name} ${JSON.stringify(args)} answered ${JSON.stringify(answer).slice(0, 300)}`);
  } catch (e) {
    if (!(e instanceof McpError)) throw e;
    return e;
  }
}

async function exercise(label, transport, extra) {
  const client = new Client({ name: 'morvex-containment', version: '1.0.0' });
  await client.connect(transport);
  const args = (more) => ({ ...extra, ...more });
  const made = await client.callTool({ name: 'morvex_generate', arguments: args({}) });
  check(made.content?.[0]?.text.startsWith('* Generated '), `${label}: the map is generated inside the root`);

  const named = `lies outside the root ${realRoot}; name a path inside the project`;
  for (const [name, more] of [
    ['morvex_read', { file: secret, symbol: 'secret' }],
    ['morvex_read', { file: upward, symbol: 'secret' }],
    ['morvex_read', { file: 'src/leak.rs', symbol: 'secret' }],
    ['morvex_concat', { paths: ['src/store.rs', '/etc/passwd'] }],
    ['morvex_concat', { paths: ['out/secret.rs'] }],
    ['morvex_preview', { paths: [upward] }],
    ['morvex_analyze', { file: 'src/leak.rs' }],
    ['morvex_deps', { file: secret }],
  ]) {
    const e = await refused(client, label, name, args(more));
    check(e.code === -32602 && e.message.includes(named) && !e.message.includes('secret()'),
      `${label}: ${name} ${JSON.stringify(more)} is refused naming the root`);
  }
  const inside = await client.callTool({ name: 'morvex_read', arguments: args({ file: 'src/store.rs', symbol: 'open_store' }) });
  check(inside.content?.[0]?.text.includes('pub fn open_store()'), `${label}: a file inside the root is read`);
  // The one tool whose job is that read keeps it.
  const override = await client.callTool({ name: 'morvex_override_cat', arguments: args({ file: secret }) });
  check(override.content?.[0]?.text.includes('pub fn secret()'), `${label}: morvex_override_cat still reads anywhere`);

  for (const output of [victim, path.join('..', 'outside', 'victim.md'), 'MAP.md', 'out/victim.md']) {
    const e = await refused(client, label, 'morvex_generate', args({ output }));
    check(e.code === -32602 && e.message.includes("output '"), `${label}: morvex_generate output ${output} is refused (${e.message})`);
  }
  check(fs.readFileSync(victim, 'utf8') === 'kept\n' && fs.lstatSync(path.join(root, 'MAP.md')).isSymbolicLink(),
    `${label}: the file outside and the link are untouched`);
  await client.close();
}

await exercise('stdio', new StdioClientTransport({
  command: program, args: ['mcp', '--root', root], env: agentEnv(), stderr: 'ignore',
}), {});
const hub = await startHub(program, root);
await exercise('http', new StreamableHTTPClientTransport(new URL(hub.url), {
  requestInit: { headers: { Authorization: `Bearer ${hub.token}` } },
}), { root });

// ----- every request answered -----
// Standard input/output: a line that is not UTF-8 gets the parse error, the next line its answer.
const child = spawn(program, ['mcp', '--root', root], { stdio: ['pipe', 'pipe', 'ignore'], env: agentEnv() });
const lines = readline.createInterface({ input: child.stdout });
const answers = [];
const waiting = [];
lines.on('line', (line) => (waiting.length ? waiting.shift()(line) : answers.push(line)));
const nextLine = () => new Promise((resolve, reject) => {
  if (answers.length) return resolve(answers.shift());
  const timer = setTimeout(() => reject(new Error('no answer within 10 s')), 10000);
  waiting.push((line) => { clearTimeout(timer); resolve(line); });
});
child.stdin.write(Buffer.concat([Buffer.from('{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":"'),
  Buffer.from([0xff, 0xfe]), Buffer.from('"}}\n')]));
const parseError = JSON.parse(await nextLine());
check(parseError.error?.code === -32700 && parseError.id === null, 'stdio: a line that is not UTF-8 gets -32700 with id null');
child.stdin.write('{"jsonrpc":"2.0","id":2,"method":"ping"}\n');
check(JSON.parse(await nextLine()).id === 2, 'stdio: the session goes on and the next request is answered');
child.stdin.end();

// The hub: a batch (protocol 2025-03-26) gets a JSON-RPC error, a foreign page 403.
const post = (body, headers = {}) => fetch(hub.url, {
  method: 'POST',
  headers: { Authorization: `Bearer ${hub.token}`, 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream', ...headers },
  body,
});
const batch = await post(JSON.stringify([
  { jsonrpc: '2.0', id: 1, method: 'initialize', params: { protocolVersion: '2025-03-26', capabilities: {}, clientInfo: { name: 'b', version: '1' } } },
  { jsonrpc: '2.0', id: 2, method: 'ping' },
]));
const batchBody = await batch.text();
check(batch.status === 200 && JSON.parse(batchBody).error?.code === -32600 && /batches are not supported/.test(batchBody),
  `http: a batch gets one JSON-RPC error, not an empty 202 (${batch.status} ${batchBody})`);
const ping = JSON.stringify({ jsonrpc: '2.0', id: 3, method: 'ping' });
check((await post(ping, { Origin: 'http://evil.example' })).status === 403, 'http: a foreign Origin gets 403');
check((await post(ping, { Origin: 'http://localhost:5173' })).status === 200, 'http: a loopback Origin is served');
hub.child.kill('SIGTERM');
console.log('morvex containment peer: all checks passed');
process.exit(0);
