// The product's tool server driven by peers we did not write, from node_modules
// (package-lock.json): the MCP TypeScript SDK's client over standard input/output
// (`olvet --path REPO mcp`, with its resident owner) and over Streamable HTTP (`olvet
// serve`, bearer token from the token file): list the tools, file an issue, read it
// back, find the change on the bare `origin`; take an issue from start to landing on
// origin's main, land a hotfix and decline an idea with its worktree. Then Claude Code registers both servers
// with its own `claude mcp add` and connects to them in `claude mcp list`. Everything
// runs in temporary folders, offline. Usage: node mcp_peers.mjs OLVET
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { check, claudeProgram, fail } from '../../toolhost/peers/fixture.mjs';
import { newArgs, peerHome, repoWithOrigin, residentOwnerPid, startHub } from './peer_home.mjs';

const olvet = process.argv[2] && path.resolve(process.argv[2]);
if (!olvet) fail('usage: node mcp_peers.mjs OLVET');
const modules = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'node_modules');

const { dir, env, run } = await peerHome('olvet-mcp-peers-');
const repo = path.join(dir, 'repo');
const origin = path.join(dir, 'origin.git');
delete env.CODEX_HOME;

const children = [];
// The owners `olvet mcp` started, by the pid in their endpoint file.
const ownerPid = () => residentOwnerPid(repo);
const owners = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
  const pid = ownerPid();
  if (pid) owners.add(pid);
  for (const pid of owners) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

const git = (cwd, ...args) => run('git', args, cwd).trim();
repoWithOrigin(olvet, dir, run);


// Whether `origin`'s store ref holds `count` commits named `subject`, after a bounded wait.
async function originReceives(subject, count) {
  for (let i = 0; i < 600; ++i) {
    const r = spawnSync('git', ['-C', origin, 'log', '--format=%s', 'refs/olvet/store', '--'], { env, encoding: 'utf8' });
    if (r.status === 0 && r.stdout.split('\n').filter((s) => s === subject).length >= count) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return false;
}

async function exercise(label, transport, extra, published) {
  const client = new Client({ name: 'olvet-peer', version: '1.0.0' });
  await client.connect(transport);
  check(client.getServerVersion()?.name === 'olvet', `${label}: initialize names the server`);
  check(/^0\.8\.0\+/.test(client.getServerVersion()?.version ?? ''), `${label}: the version is 0.8.0+ and a commit`);
  check(/olvet_status/.test(client.getInstructions() ?? ''), `${label}: the instructions point to olvet_status`);

  const { tools } = await client.listTools();
  check(tools.length === 31 && tools[0].name === 'olvet_status', `${label}: tools/list holds the 31 tools in order`);
  check(tools.every((t) => t.inputSchema?.type === 'object' && 'root' in (t.inputSchema.properties ?? {})),
    `${label}: every schema is an object schema taking \`root\``);
  const readOnly = tools.filter((t) => t.annotations?.readOnlyHint === true).map((t) => t.name);
  check(readOnly.length === 6 && readOnly.includes('olvet_show') && !readOnly.includes('olvet_admin'),
    `${label}: six tools are announced read-only, olvet_admin not among them`);

  const created = await client.callTool({ name: 'olvet_new', arguments: { ...newArgs(`Filed over ${label}`), ...extra } });
  const issue = created.structuredContent;
  check(created.isError !== true && /^ISS-\d+$/.test(issue?.id ?? ''), `${label}: olvet_new files an issue`);
  // A filing is pushed before the answer, so that the id it names is the one origin keeps.
  check(issue.publish?.state === 'pushed', `${label}: the filing is published before the answer`);
  check(issue.target?.root === repo, `${label}: the result names its repository`);

  const shown = (await client.callTool({ name: 'olvet_show', arguments: { id: issue.id, ...extra } })).structuredContent;
  check(shown?.issue?.title === `Filed over ${label}`, `${label}: olvet_show reads it back`);
  check(!('publish' in shown), `${label}: a read publishes nothing`);
  const listed = (await client.callTool({ name: 'olvet_list', arguments: { ...extra } })).structuredContent;
  check(JSON.stringify(listed).includes(issue.id), `${label}: olvet_list finds it`);

  try {
    await client.callTool({ name: 'olvet_show', arguments: { ...extra } });
    fail(`${label}: olvet_show without an id did not fail`);
  } catch (e) {
    check(e instanceof McpError && e.code === -32602 && /missing required field 'id'/.test(e.message),
      `${label}: a missing argument is invalid params naming the field`);
  }
  check(await originReceives('chore(olvet): mcp olvet_new mutation', published), `${label}: the bare origin receives the store commit`);
  await client.close();
  return issue.id;
}

// ----- standard input/output, through the repository's resident owner -----
const stdioId = await exercise('stdio',
  new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], env, stderr: 'inherit' }), {}, 1);
if (ownerPid()) owners.add(ownerPid());

// ----- the hub over Streamable HTTP -----
const hub = await startHub(olvet, dir, env, children);
const httpId = await exercise('http',
  new StreamableHTTPClientTransport(new URL(hub.url), { requestInit: { headers: { Authorization: `Bearer ${hub.token}` } } }),
  { root: repo }, 2);
check(stdioId !== httpId, 'the two issues have their own ids');
{
  // A relative root would name a folder under the hub's own working folder: refused.
  const client = new Client({ name: 'olvet-peer-hub', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(new URL(hub.url),
    { requestInit: { headers: { Authorization: `Bearer ${hub.token}` } } }));
  const refusal = async (args) => {
    try {
      await client.callTool({ name: 'olvet_show', arguments: args });
    } catch (e) {
      if (e instanceof McpError) return e;
      throw e;
    }
    fail(`olvet_show ${JSON.stringify(args)} ran`);
  };
  for (const root of ['.', path.relative(dir, repo)]) {
    const e = await refusal({ root, id: httpId });
    check(e.code === -32602 && e.message.includes(`root '${root}' is relative; the hub needs the repository's absolute path`),
      `http: the relative root ${root} is refused`);
  }
  const typed = await refusal({ root: repo, id: 5 });
  check(typed.message.includes("field 'id' must be a string, not number"), 'http: an id of the wrong type says so');
  await client.close();
  const foreign = await fetch(hub.url, {
    method: 'POST',
    headers: { Authorization: `Bearer ${hub.token}`, 'Content-Type': 'application/json', Origin: 'https://evil.example' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }),
  });
  check(foreign.status === 403, 'http: a page with a foreign Origin gets 403');
}

// ----- an issue from start to landing, a hotfix and a decline, through tools alone -----
run(olvet, ['people', 'add', 'peer', 'Peer Tester'], repo);
{
  const client = new Client({ name: 'olvet-peer', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], env, stderr: 'inherit' }));
  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: args });
    if (result.isError) fail(`${name}: ${JSON.stringify(result.content)}`);
    return result.structuredContent;
  };
  const started = await call('olvet_start', { id: stdioId });
  check(started.status === 'STARTED' && fs.existsSync(started.worktree) &&
    started.worktree === path.join(repo, '.olvet', 'worktrees', stdioId), 'start: the issue has its worktree');
  check(started.guidance.includes(`\`cd ${started.worktree}\` before building or testing`), 'start: the guidance says where to work');
  check(Array.isArray(started.governing_decisions), 'start: the governing decisions come along');
  fs.writeFileSync(path.join(started.worktree, 'thing.txt'), 'the thing\n');
  const resolved = await call('olvet_resolve', {
    id: stdioId, what_changed: 'Added the thing.', why: 'It was missing.', verification: 'cat thing.txt: exit 0',
    handoff: 'Nothing left.',
  });
  check(resolved.tier_invalidated === false && /^Verification must record/.test(resolved.guidance), 'resolve: the contract is recorded');
  const pending = await call('olvet_done', { id: stdioId });
  check(pending.status === 'PENDING_VERIFICATION' && !('guidance' in pending), 'done: the first call freezes a candidate');
  const landed = await call('olvet_done', { id: stdioId });
  check(landed.status === 'LANDED' && !('governing_decisions' in landed), 'done: the second call lands');
  check(landed.guidance?.startsWith(`Worktree removed: ${started.worktree} no longer exists.`), 'done: the notice names the removed worktree');
  check(!fs.existsSync(started.worktree), 'done: the worktree is gone');
  check(git(origin, 'rev-parse', 'main') === git(repo, 'rev-parse', 'HEAD') &&
    git(origin, 'show', 'main:thing.txt') === 'the thing', "done: origin's main holds the change");

  fs.appendFileSync(path.join(repo, 'README.md'), 'more\n');
  const hotfix = await call('olvet_hotfix', {
    title: 'Extend the readme', what_changed: 'README.md says more.', why: 'It was short.',
    verification: 'cat README.md: exit 0', handoff: 'None.', files: ['README.md'],
  });
  check(hotfix.status === 'LANDED' && git(origin, 'rev-parse', 'main') === hotfix.commit, 'hotfix: it lands on origin');

  const idea = await call('olvet_new', newArgs('An idea to drop'));
  const begun = await call('olvet_start', { id: idea.id });
  const declined = await call('olvet_decline', { id: idea.id, reason: 'Not needed.' });
  check(declined.worktree_removed === true && !fs.existsSync(begun.worktree), 'decline: the worktree is torn down');
  await client.close();
  let pushed = false;
  for (let i = 0; i < 600 && !pushed; ++i) {
    pushed = git(origin, 'rev-parse', 'refs/olvet/store') === git(repo, 'rev-parse', 'refs/olvet/store');
    if (!pushed) await new Promise((resolve) => setTimeout(resolve, 50));
  }
  check(pushed, "the store ref reaches origin's refs/olvet/store");
}

// ----- Claude Code registers and connects to both -----
const claudeCli = claudeProgram();
const claude = (...args) => run(claudeCli, args, repo);
// Claude Code checks the servers of a trusted folder only, and rewrites its file itself.
const claudeJson = path.join(env.HOME, '.claude.json');
fs.writeFileSync(`${claudeJson}.tmp`, JSON.stringify({ projects: { [repo]: { hasTrustDialogAccepted: true } } }));
fs.renameSync(`${claudeJson}.tmp`, claudeJson);
claude('mcp', 'add', '--scope', 'user', 'olvet', '--', olvet, '--path', repo, 'mcp');
claude('mcp', 'add', '--scope', 'user', '--transport', 'http', 'olvet-hub', hub.url, '--header',
  `Authorization: Bearer ${hub.token}`);
const list = claude('mcp', 'list');
console.log(list);
check(list.includes(`olvet: ${olvet} --path ${repo} mcp - \u2714 Connected`), 'Claude Code: the stdio server is connected');
check(list.includes(`olvet-hub: ${hub.url} (HTTP) - \u2714 Connected`), 'Claude Code: the hub is connected');
const got = claude('mcp', 'get', 'olvet');
console.log(got);
for (const line of ['Type: stdio', `Command: ${olvet}`, `Args: --path ${repo} mcp`]) {
  check(got.includes(line), `Claude Code: \`mcp get olvet\` shows "${line}"`);
}
if (ownerPid()) owners.add(ownerPid());
console.log('mcp peers: all checks passed');
process.exit(0);
