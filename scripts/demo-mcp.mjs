// The demo's agent: the MCP SDK's client starts `olvet --path REPO mcp`, lists the
// tools, files an issue and reads it back, starts it, does the work in its worktree,
// resolves it and lands it with `olvet_done` on ORIGIN's main; lands a hotfix; starts a
// second issue and declines it, which tears its worktree down. It waits until ORIGIN's
// store ref holds the changes, then ends the resident owner that `olvet mcp` started.
//   node scripts/demo-mcp.mjs OLVET REPO ORIGIN
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [olvet, repo, origin] = process.argv.slice(2);
if (!origin) {
  console.error('usage: node demo-mcp.mjs OLVET REPO ORIGIN');
  process.exit(2);
}
const client = new Client({ name: 'olvet-demo', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], stderr: 'inherit' }));
const { name, version } = client.getServerVersion();
const { tools } = await client.listTools();
console.log(`connected to ${name} ${version}: ${tools.length} tools (${tools.slice(0, 4).map((t) => t.name).join(', ')}, …)`);

const created = await client.callTool({
  name: 'olvet_new',
  arguments: {
    title: 'Filed by an agent through the tool server',
    plan: 'First release',
    concrete_change: 'The issue list shows who filed each issue.',
    main_surface: 'the `olvet list` command.',
    proof_of_done: 'A test lists an issue with its author.',
    out_of_scope: 'Avatars.',
    decisions: ['none'],
    depends_on: ['none'],
    labels: ['mid'],
  },
});
const issue = created.structuredContent;
console.log(`olvet_new: ${issue.id} "${issue.title}", mutation ${issue.mutation.status}, publish ${issue.publish.state}`);
const shown = (await client.callTool({ name: 'olvet_show', arguments: { id: issue.id } })).structuredContent;
console.log(`olvet_show: ${shown.issue.id} is ${shown.issue.status}: ${shown.issue.title}`);

const call = async (tool, args) => {
  const result = await client.callTool({ name: tool, arguments: args });
  if (result.isError) throw new Error(`${tool}: ${result.content[0].text}`);
  return result.structuredContent;
};
const started = await call('olvet_start', { id: issue.id });
const cd = started.guidance.split('\n').find((line) => line.startsWith('Work from this issue'));
console.log(`olvet_start: ${started.status}, worktree ${started.worktree}\n  guidance: ${cd.slice(0, cd.indexOf(' before'))}`);
fs.mkdirSync(path.join(started.worktree, 'src'), { recursive: true });
fs.writeFileSync(path.join(started.worktree, 'src', 'authors.rs'), 'pub fn author() -> &\'static str { "agent" }\n');
const resolved = await call('olvet_resolve', {
  id: issue.id,
  what_changed: 'src/authors.rs names who filed an issue.',
  why: 'The list should show the author.',
  verification: 'cargo test authors: 1 passed, exit 0',
  handoff: 'Nothing left.',
});
console.log(`olvet_resolve: tier_invalidated ${resolved.tier_invalidated}`);
const pending = await call('olvet_done', { id: issue.id });
console.log(`olvet_done: ${pending.status} (${pending.reasons[0].slice(0, 60)}…)`);
const landed = await call('olvet_done', { id: issue.id });
console.log(`olvet_done: ${landed.status}, ${landed.integration}\n  guidance: ${landed.guidance.slice(0, landed.guidance.indexOf(' no longer exists.') + 18)}`);
if (landed.status !== 'LANDED' || fs.existsSync(started.worktree)) throw new Error('the issue did not land');

fs.appendFileSync(path.join(repo, 'main.rs'), '// hello prints a greeting\n');
const hotfix = await call('olvet_hotfix', {
  title: 'Comment the greeting',
  what_changed: 'main.rs explains its greeting.',
  why: 'Readers asked.',
  verification: 'cargo build: exit 0',
  handoff: 'None.',
  files: ['main.rs'],
});
console.log(`olvet_hotfix: ${hotfix.status} as ${hotfix.id}, files ${hotfix.files.join(', ')}`);

const second = await call('olvet_new', {
  title: 'An idea the agent drops',
  plan: 'First release',
  concrete_change: 'Colour the list.',
  main_surface: 'the `olvet list` command.',
  proof_of_done: 'A test sees colours.',
  out_of_scope: 'Themes.',
  decisions: [],
  depends_on: [],
});
const begun = await call('olvet_start', { id: second.id });
const declined = await call('olvet_decline', { id: second.id, reason: 'Colours belong to the terminal.' });
console.log(`olvet_decline: ${declined.id} ${declined.status}, worktree removed ${declined.worktree_removed}`);
if (!declined.worktree_removed || fs.existsSync(begun.worktree)) throw new Error('the worktree stayed');
await client.close();

// The last call may have committed the store itself: wait for origin to hold the local tip.
const tip = (dir) => {
  try {
    return execFileSync('git', ['-C', dir, 'rev-parse', 'refs/olvet/store'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
};
let published = false;
for (let i = 0; i < 300 && !published; ++i) {
  published = tip(origin) !== '' && tip(origin) === tip(repo);
  if (!published) await new Promise((resolve) => setTimeout(resolve, 100));
}
try {
  const { pid } = JSON.parse(fs.readFileSync(path.join(repo, '.olvet', 'cache', 'mcp-owner.json'), 'utf8'));
  process.kill(pid, 'SIGTERM');
} catch {}
if (!published) {
  console.error(`origin's refs/olvet/store never reached ${tip(repo)}`);
  process.exit(1);
}
