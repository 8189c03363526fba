// One repository, every door at once, with the MCP TypeScript SDK's client from
// node_modules: three clients over standard input/output (`olvet --path REPO mcp`, through
// the resident owner), three over Streamable HTTP (`olvet serve`) and a terminal looping
// `olvet new` file issues together. Every create answers success exactly when the issue
// is stored, the stored issues are distinct, and the bare `origin` receives them all.
// Usage: node writers_peers.mjs OLVET
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import { check, fail } from '../../toolhost/peers/fixture.mjs';
import { newArgs, peerHome, repoWithOrigin, residentOwnerPid, startHub } from './peer_home.mjs';

const olvet = process.argv[2] && path.resolve(process.argv[2]);
if (!olvet) fail('usage: node writers_peers.mjs OLVET');

const { dir, env, run } = await peerHome('olvet-writers-peers-');
const repo = path.join(dir, 'repo');
const origin = path.join(dir, 'origin.git');
delete env.CODEX_HOME;

const children = [];
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
  const pid = residentOwnerPid(repo);
  if (pid) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

repoWithOrigin(olvet, dir, run);
const contract = path.join(dir, 'contract.md');
fs.writeFileSync(contract,
  '**Concrete change:** a\n\n**Main surface:** b\n\n**Proof of done:** c\n\n**Out of scope:** d\n');

const kEach = 15;
const answers = []; // { title, ok, id, said }
async function writer(label, transport, extra) {
  const client = new Client({ name: `olvet-writer-${label}`, version: '1.0.0' });
  await client.connect(transport);
  for (let i = 0; i < kEach; ++i) {
    const title = `${label} #${String(i).padStart(2, '0')} filed`;
    try {
      const r = await client.callTool({ name: 'olvet_new', arguments: { ...newArgs(title), ...extra } },
        undefined, { timeout: 300000 });
      answers.push({ title, ok: r.isError !== true, id: r.structuredContent?.id, said: JSON.stringify(r.content) });
    } catch (e) {
      answers.push({ title, ok: false, said: String(e) });
    }
  }
  await client.close();
}

function newFromTerminal(title) {
  return new Promise((resolve) => {
    const child = spawn(olvet, ['new', title, '--description-file', contract, '--plan', 'P', '--labels', 'mid',
      '--decisions', 'none', '--depends-on', 'none'], { cwd: repo, env });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.on('close', (status) => {
      const m = out.match(/^Created \[([^\]]+)\]/m);
      resolve({ title, ok: status === 0, id: m?.[1], said: out });
    });
  });
}

const hub = await startHub(olvet, dir, env, children);
const httpTransport = () => new StreamableHTTPClientTransport(new URL(hub.url),
  { requestInit: { headers: { Authorization: `Bearer ${hub.token}` } } });
const stdioTransport = () => new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], env, stderr: 'inherit' });

let finished = false;
const terminal = (async () => {
  for (let i = 0; !finished; ++i) answers.push(await newFromTerminal(`terminal #${String(i).padStart(2, '0')} filed`));
})();
await Promise.all([
  ...[0, 1, 2].map((i) => writer(`stdio-${i}`, stdioTransport(), {})),
  ...[0, 1, 2].map((i) => writer(`http-${i}`, httpTransport(), { root: repo })),
]);
finished = true;
await terminal;

// What the store holds: title to id.
const stored = new Map();
for (const line of run(olvet, ['list', '--compact'], repo).split('\n')) {
  const fields = line.split(' | ');
  if (fields.length < 2) continue;
  const title = fields[fields.length - 1];
  if (stored.has(title)) fail(`"${title}" is stored twice`);
  stored.set(title, fields[0]);
}
const failures = answers.filter((a) => !a.ok);
for (const a of answers) {
  if (a.ok !== stored.has(a.title)) {
    fail(`${a.title}: answered ${a.ok ? 'success' : 'failure'} but is ${stored.has(a.title) ? '' : 'not '}stored: ${a.said}`);
  }
  if (a.ok && a.id !== stored.get(a.title)) fail(`${a.title}: answered ${a.id}, stored as ${stored.get(a.title)}`);
}
check(answers.length >= 6 * kEach + 1, `${answers.length} creates answered, ${answers.length - 6 * kEach} from the terminal`);
check(failures.length === 0, `every create succeeded${failures.length ? `; failed: ${failures.map((a) => a.said).join('\n')}` : ''}`);
check(new Set(stored.values()).size === stored.size && stored.size === answers.length, 'every stored issue has its own id');

let missing = [];
for (let i = 0; i < 1200; ++i) {
  const r = spawnSync('git', ['-C', origin, 'ls-tree', '-r', '--name-only', 'refs/olvet/store'], { env, encoding: 'utf8' });
  const held = new Set((r.stdout ?? '').split('\n').filter((p) => p.endsWith('.rec')).map((p) => path.basename(p, '.rec')));
  missing = [...stored.values()].filter((id) => !held.has(id));
  if (missing.length === 0) break;
  await new Promise((resolve) => setTimeout(resolve, 50));
}
check(missing.length === 0, `origin holds every stored issue${missing.length ? `; lacks ${missing.join(', ')}` : ''}`);
console.log('writers peers: all checks passed');
process.exit(0);
