// What a caller of the two tool servers can and cannot do, with the MCP SDK's client
// against the real `olvet serve`, `olvet mcp`, `morvex serve` and `morvex mcp`: a `root`
// that is no project (the home folder, a folder of ours, /, a folder inside .git, a plain
// folder, a clone without map or store, /etc) is refused over every transport, naming
// the root and how to enable it, and nothing is written there, while the enabled
// repository and a folder in the project library work; `morvex mcp --root R` answers for
// R alone unless started with --allow-other-roots. The hubs refuse a foreign Host before
// the token and answer the connection past their cap with 503; a NUL in an argument is
// refused; an error quotes a 1 MB argument briefly; a wrong type gets one message on both
// servers; a large answer is cut at its limits and says what is left; `olvet_list` answers
// one page. Usage: node tool_safety.mjs OLVET MORVEX
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { check, fail } from '../../toolhost/peers/fixture.mjs';
import { startHub as startMorvexHub } from '../../morvex/peers/morvex_hub.mjs';
import { peerHome, repoWithOrigin, residentOwnerPid, startHub as startOlvetHub } from './peer_home.mjs';

const olvet = process.argv[2] && path.resolve(process.argv[2]);
const morvex = process.argv[3] && path.resolve(process.argv[3]);
if (!olvet || !morvex) fail('usage: node tool_safety.mjs OLVET MORVEX');

const { dir, env, run } = await peerHome('olvet-tool-safety-');
const children = [];
const owners = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
  for (const pid of owners) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

// ----- the projects, and the folders that are none -----
const { repo } = repoWithOrigin(olvet, dir, run);
const git = (cwd, ...args) => run('git', args, cwd);
fs.mkdirSync(path.join(repo, 'src'));
fs.writeFileSync(path.join(repo, 'src', 'main.c'), 'int main(void) { return 0; }\n');
// Hits enough to pass the answer's limit, and one line far past the line's.
let hits = '';
for (let i = 0; i < 1500; ++i) hits += `int hit_${i}(void) { return ${i}; } /* a hit of the common name */\n`;
hits += `static const char *hit_blob = "${'hit '.repeat(20000)}";\n`;
fs.writeFileSync(path.join(repo, 'src', 'hits.c'), hits);
git(repo, 'add', '-A');
git(repo, 'commit', '-q', '-m', 'sources');
// The operator maps the repository; agents reach the servers without the gate.
const agentEnv = { ...env };
delete agentEnv.MORVEX_CLI;
const mapped = spawnSync(morvex, ['generate', '--purpose', 'A demo.'], { cwd: repo, env: { ...env, MORVEX_CLI: '1' }, encoding: 'utf8' });
if (mapped.status !== 0) fail(`morvex generate: ${mapped.stdout}${mapped.stderr}`);
// `olvet enable` registers the repository in the project library.
run(olvet, ['enable'], repo);
const library = fs.readFileSync(path.join(env.OLVET_DATA_DIR, 'projects.toml'), 'utf8');
check(library.includes(repo), 'olvet enable registers the repository');
// A folder of the library that is no git work tree: the dashboard sets such a folder up.
const enabled = path.join(dir, 'notes');
fs.mkdirSync(enabled);
fs.writeFileSync(path.join(enabled, 'notes.txt'), 'enabled notes\n');
run(olvet, ['init'], enabled);
fs.writeFileSync(path.join(env.OLVET_DATA_DIR, 'projects.toml'),
  `${library}\n[[projects]]\npath = "${enabled}"\nname = "notes"\nlast_opened = 1\n`);
// 25 issues: more than a default page of full records.
let batch = 'version = 1\n';
for (let i = 0; i < 25; ++i) {
  const contract = `**Concrete change:** Page ${i}.\\n\\n**Main surface:** src/main.c\\n\\n**Proof of done:** It lists.\\n\\n` +
    '**Out of scope:** Nothing else.';
  batch += `\n[[command]]\nop = "new"\ntitle = "Paged issue ${i}"\nlabels = "mid"\ndescription = "${contract}"\n`;
}
fs.writeFileSync(path.join(dir, 'batch.toml'), batch);
run(olvet, ['batch', path.join(dir, 'batch.toml')], repo);

const cfg = env.XDG_CONFIG_HOME;
fs.mkdirSync(path.join(env.XDG_CACHE_HOME, 'morvex'), { recursive: true });
const plain = path.join(dir, 'foreign');
fs.mkdirSync(plain);
fs.writeFileSync(path.join(plain, 'secret.txt'), 'a file of nobody\'s project\n');
const clone = path.join(dir, 'clone');
fs.mkdirSync(clone);
git(clone, 'init', '-q');
fs.writeFileSync(path.join(clone, 'secret.txt'), 'a clone without map or store\n');
// What each foreign folder holds before any call: no call may add to it.
const held = (root) => ['.morvex', '.olvet'].map((d) => fs.existsSync(path.join(root, d)));
const notAProject = 'is not a project this server answers for';
const howToEnable = 'run `olvet enable` in it';
const foreign = [
  ['the home folder', env.HOME, 'is your home folder'],
  ['a configuration folder of ours', path.join(cfg, 'olvet'), 'where olvet and morvex keep their configuration'],
  ['a cache folder of ours', path.join(env.XDG_CACHE_HOME, 'morvex'), 'where olvet and morvex keep their configuration'],
  ['/', '/', 'is the whole filesystem'],
  ['a folder inside .git', path.join(repo, '.git'), 'lies inside a .git folder'],
  ['a plain folder', plain, notAProject],
  ['a clone without map or store', clone, notAProject],
  ['/etc', '/etc', notAProject],
];
const before = foreign.map(([, root]) => held(root));

async function refusal(client, name, args) {
  try {
    const answer = await client.callTool({ name, arguments: args });
    fail(`${name} ${JSON.stringify(args).slice(0, 200)} answered ${JSON.stringify(answer).slice(0, 300)}`);
  } catch (e) {
    if (!(e instanceof McpError)) throw e;
    return e;
  }
}

const httpTransport = (hub) => new StreamableHTTPClientTransport(new URL(hub.url), {
  requestInit: { headers: { Authorization: `Bearer ${hub.token}` } },
});
async function connect(transport) {
  const client = new Client({ name: 'tool-safety', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

const olvetHub = await startOlvetHub(olvet, dir, agentEnv, children);
const morvexHub = await startMorvexHub(morvex, repo, agentEnv);
children.push(morvexHub.child);
const olvetStdio = await connect(new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], env: agentEnv, stderr: 'ignore' }));
if (residentOwnerPid(repo)) owners.add(residentOwnerPid(repo));
const servers = {
  'olvet serve': { client: await connect(httpTransport(olvetHub)), kind: 'olvet' },
  'olvet mcp': { client: olvetStdio, kind: 'olvet' },
  'morvex serve': { client: await connect(httpTransport(morvexHub)), kind: 'morvex' },
  'morvex mcp --allow-other-roots': {
    client: await connect(new StdioClientTransport({ command: morvex, args: ['mcp', '--root', repo, '--allow-other-roots'], env: agentEnv, stderr: 'ignore' })),
    kind: 'morvex',
  },
  'morvex mcp': {
    client: await connect(new StdioClientTransport({ command: morvex, args: ['mcp', '--root', repo], env: agentEnv, stderr: 'ignore' })),
    kind: 'morvex',
    launchOnly: true,
  },
};

// ----- 1. roots: only projects, and nothing written anywhere else -----
const text = (answer) => answer.content?.[0]?.text ?? '';
for (const [label, { client, kind, launchOnly }] of Object.entries(servers)) {
  for (const [what, root, why] of foreign) {
    // A read, and each tool that would write into the folder: morvex's audited read, a link.
    const calls = kind === 'olvet'
      ? [['olvet_status', { root }], ['olvet_project', { root: repo, op: 'link', path: root }]]
      : [['morvex_concat', { root, paths: ['secret.txt'] }], ['morvex_override_cat', { root, file: 'serve-token' }]];
    for (const [name, args] of calls) {
      const e = await refusal(client, name, args);
      const expected = launchOnly ? 'is not the project this server answers for: `morvex mcp` serves' : why;
      check(e.code === -32602 && e.message.includes(expected) && e.message.includes(`'${fs.realpathSync(root)}'`) &&
        !e.message.includes('nobody') && !e.message.includes(fs.readFileSync(path.join(cfg, 'olvet', 'serve-token'), 'utf8').trim()),
      `${label}: ${name} with ${what} as root is refused naming it`);
      if (launchOnly) {
        check(e.message.includes('--allow-other-roots'), `${label}: the refusal names the flag that allows other roots`);
      } else if (why === notAProject) {
        check(e.message.includes(howToEnable), `${label}: the refusal says how to enable ${what}`);
      }
    }
  }
  // The enabled repository works, and so does a folder of the library.
  if (kind === 'olvet') {
    const status = await client.callTool({ name: 'olvet_status', arguments: { root: repo } });
    check(status.structuredContent?.target?.root === repo, `${label}: the enabled repository is served`);
    const notes = await client.callTool({ name: 'olvet_status', arguments: { root: enabled } });
    check(notes.structuredContent?.target?.root === enabled, `${label}: a folder of the project library is served`);
  } else {
    const read = await client.callTool({ name: 'morvex_concat', arguments: { root: repo, paths: ['src/main.c'] } });
    check(text(read).includes('int main(void)'), `${label}: the enabled repository is served`);
    if (launchOnly) {
      const e = await refusal(client, 'morvex_concat', { root: enabled, paths: ['notes.txt'] });
      check(e.message.includes('--allow-other-roots'), `${label}: another project is refused without the flag`);
    } else {
      const notes = await client.callTool({ name: 'morvex_concat', arguments: { root: enabled, paths: ['notes.txt'] } });
      check(text(notes).includes('enabled notes'), `${label}: a folder of the project library is served`);
    }
  }
}
foreign.forEach(([what, root], i) => {
  check(JSON.stringify(held(root)) === JSON.stringify(before[i]), `nothing was written into ${what}`);
});
check(fs.readdirSync(plain).join() === 'secret.txt' && fs.readdirSync(clone).sort().join() === '.git,secret.txt',
  'the plain folder and the clone hold what they held');

// ----- 2. a Host that is not this hub: 403 before the token -----
function raw(url, host, token) {
  const { port } = new URL(url);
  return new Promise((resolve, reject) => {
    const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' });
    const headers = { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Host: host };
    if (token) headers.Authorization = `Bearer ${token}`;
    const req = http.request({ host: '127.0.0.1', port, path: '/mcp', method: 'POST', headers }, (res) => {
      let data = '';
      res.on('data', (c) => { data += c; });
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    req.end(body);
  });
}
for (const [label, hub] of [['olvet serve', olvetHub], ['morvex serve', morvexHub]]) {
  const { port } = new URL(hub.url);
  for (const host of ['evil.example', `evil.example:${port}`, `127.0.0.1:${Number(port) === 65535 ? 1 : Number(port) + 1}`, 'localhost.evil.example']) {
    const got = await raw(hub.url, host, null);
    check(got.status === 403 && got.body.includes('the Host header must name this hub'), `${label}: Host ${host} gets 403 before the token`);
  }
  for (const host of ['127.0.0.1', `127.0.0.1:${port}`, 'localhost', `LOCALHOST:${port}`, '[::1]', `[::1]:${port}`]) {
    const got = await raw(hub.url, host, hub.token);
    check(got.status === 200 && JSON.parse(got.body).id === 1, `${label}: Host ${host} is served`);
  }
}

// ----- 3. a NUL in a path, an id or a name -----
const cut = 'src/main.c\u0000../../foreign/secret.txt';
const nulCalls = {
  olvet: [['olvet_show', (extra) => ({ ...extra, id: 'ISS-01\u0000x' })],
    ['olvet_project', (extra) => ({ ...extra, op: 'link', path: `${repo}\u0000/x` })]],
  morvex: [['morvex_read', (extra) => ({ ...extra, file: cut, symbol: 'main' })],
    ['morvex_concat', (extra) => ({ ...extra, paths: ['README.md', cut] })]],
};
for (const [label, { client, kind }] of Object.entries(servers)) {
  const extra = label.endsWith('serve') ? { root: repo } : {};
  for (const [name, args] of nulCalls[kind]) {
    const e = await refusal(client, name, args(extra));
    check(e.code === -32602 && e.message.includes('holds a NUL character (U+0000)') && !e.message.includes('int main'),
      `${label}: ${name} with a NUL is refused as invalid`);
  }
}

// ----- 4 and 5. a 1 MB argument is quoted briefly; a wrong type says so, the same way -----
const big = 'x'.repeat(1000000);
const bigCalls = { olvet: [['olvet_show', 'id']], morvex: [['morvex_where', 'symbol'], ['morvex_grep', 'pattern']] };
for (const [label, { client, kind }] of Object.entries(servers)) {
  const extra = label.endsWith('serve') ? { root: repo } : {};
  for (const [name, key] of bigCalls[kind]) {
    const e = await refusal(client, name, { ...extra, [key]: big });
    check(e.message.length < 1000 && e.message.includes(`${'x'.repeat(200)}\u2026 (1000000 characters)`),
      `${label}: ${name} quotes 200 characters of a 1 MB ${key} and its length (${e.message.length} characters)`);
    const typed = await refusal(client, name, { ...extra, [key]: 5 });
    check(typed.message.endsWith(`field '${key}' must be a string, not number; send it as text in quotes`),
      `${label}: ${name} with a number for ${key} names the type`);
  }
}

// ----- 7. answers within the line and size limits, saying what is left -----
for (const [label, { client, kind }] of Object.entries(servers)) {
  if (kind !== 'morvex') continue;
  const extra = label.endsWith('serve') ? { root: repo } : {};
  const grep = text(await client.callTool({ name: 'morvex_grep', arguments: { ...extra, pattern: 'hit' } }));
  const lines = grep.split('\n');
  check(grep.length < 60400 && /\n\[answer cut at 60000 characters: \d+ more lines \(\d+ characters\) not shown; use a narrower `pattern`/.test(grep),
    `${label}: a grep of a common word stops at 60,000 characters and says how many lines are left and how to narrow`);
  check(lines.every((l) => l.length <= 1100), `${label}: no line passes the line limit`);
  const blob = text(await client.callTool({ name: 'morvex_grep', arguments: { ...extra, pattern: 'hit_blob' } }));
  check(/… \[line cut: \d+ more characters\]/.test(blob) && blob.length < 2000,
    `${label}: the 80,000-character line is cut with a marker`);
}

// ----- 78.7. olvet_list answers one page, with the total and the way on -----
{
  const { tools } = await olvetStdio.listTools();
  const list = tools.find((t) => t.name === 'olvet_list');
  check(list.description.includes('20 full records by default'), 'olvet_list: the description says the default page');
  const first = (await olvetStdio.callTool({ name: 'olvet_list', arguments: {} })).structuredContent;
  check(first.issues.length === 20 && first.returned === 20 && first.total === 25 && first.next_offset === 20 &&
    first.stats.total === 25, 'olvet_list: no arguments give the first 20 of 25 with the total and the next offset');
  const rest = (await olvetStdio.callTool({ name: 'olvet_list', arguments: { offset: first.next_offset } })).structuredContent;
  check(rest.issues.length === 5 && rest.total === 25 && !('next_offset' in rest), 'olvet_list: the offset gives the rest');
  const ids = new Set([...first.issues, ...rest.issues].map((i) => i.id));
  check(ids.size === 25, 'olvet_list: the two pages hold every issue once');
  const backlog = (await olvetStdio.callTool({ name: 'olvet_list', arguments: { status: 'backlog', compact: true, limit: 10 } })).structuredContent;
  check(backlog.returned === 10 && backlog.total === 25 && backlog.next_offset === 10, 'olvet_list: a compact page of the backlog too');
}

// ----- a link named as the launch root and swapped after start leads nowhere new -----
{
  const link = path.join(dir, 'launch-link');
  fs.symlinkSync(repo, link);
  const linked = await connect(new StdioClientTransport({ command: morvex, args: ['mcp', '--root', link], env: agentEnv, stderr: 'ignore' }));
  fs.unlinkSync(link);
  fs.symlinkSync(plain, link);
  for (const file of ['secret.txt', 'src/main.c']) {
    let answer;
    try {
      answer = text(await linked.callTool({ name: 'morvex_concat', arguments: { paths: [file] } }));
    } catch (e) {
      answer = e.message;
    }
    check(!answer.includes('nobody') && (file !== 'src/main.c' || answer.includes('int main(void)')),
      `morvex mcp --root LINK: after the link is swapped, ${file} is read from the folder it named at start`);
  }
  await linked.close();
}

// ----- a 1,000-call burst over standard input/output: every call answered -----
{
  const calls = Array.from({ length: 1000 }, () =>
    olvetStdio.callTool({ name: 'olvet_list', arguments: { compact: true, limit: 1 } }));
  const answers = await Promise.all(calls);
  check(answers.every((a) => a.structuredContent?.returned === 1 && a.structuredContent?.total === 25),
    'olvet mcp: a burst of 1,000 calls is answered in full');
}

// ----- a body past 8 MiB: 413 that the client reads, then the hub serves on -----
function rawBody(url, token, body) {
  const { port } = new URL(url);
  return new Promise((resolve) => {
    const headers = { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Host: '127.0.0.1',
      Authorization: `Bearer ${token}` };
    const req = http.request({ host: '127.0.0.1', port, path: '/mcp', method: 'POST', headers }, (res) => {
      let data = '';
      res.on('data', (c) => { data += c; });
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', (e) => resolve({ status: `error ${e.code}`, body: '' }));
    req.end(body);
  });
}
for (const [label, hub] of [['olvet serve', olvetHub], ['morvex serve', morvexHub]]) {
  const body = JSON.stringify({ jsonrpc: '2.0', id: 9, method: 'tools/call', params: { name: 'x', arguments: { a: 'q'.repeat(10_000_000) } } });
  const got = await rawBody(hub.url, hub.token, body);
  check(got.status === 413 && got.body.includes(`request body too large: ${Buffer.byteLength(body)} bytes`),
    `${label}: a 10 MB body reads 413 that says why (${got.status})`);
  check((await raw(hub.url, '127.0.0.1', hub.token)).status === 200, `${label}: serves the next request`);
}

// ----- 6. at most 64 connections; the next one reads 503 -----
function openIdle(url) {
  const { port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1', () => resolve(socket));
    socket.on('error', reject);
  });
}
for (const [label, hub] of [['olvet serve', olvetHub], ['morvex serve', morvexHub]]) {
  const idle = [];
  // 500 idle ones: 64 are served, the rest get their 503 at once.
  for (let i = 0; i < 500; ++i) idle.push(await openIdle(hub.url));
  const refused = await raw(hub.url, '127.0.0.1', hub.token);
  check(refused.status === 503 && refused.body.includes('this hub serves at most 64 at once'),
    `${label}: the 65th connection reads 503 that says why (${refused.status})`);
  for (const s of idle) s.destroy();
  let served;
  for (let i = 0; i < 200; ++i) {
    served = await raw(hub.url, '127.0.0.1', hub.token);
    if (served.status === 200) break;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  check(served.status === 200, `${label}: once they close, requests are served again`);
}

for (const { client } of Object.values(servers)) await client.close();
if (residentOwnerPid(repo)) owners.add(residentOwnerPid(repo));
console.log('tool safety peers: all checks passed');
process.exit(0);
