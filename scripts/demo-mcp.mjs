// The demo's agent: the MCP SDK's client starts `olvet --path REPO mcp`, lists the
// tools, files an issue and reads it back, waits until ORIGIN's store ref holds the
// change, then ends the resident owner that `olvet mcp` started.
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
await client.close();

const subject = 'chore(olvet): mcp olvet_new mutation';
let published = false;
for (let i = 0; i < 300 && !published; ++i) {
  const log = execFileSync('git', ['-C', origin, 'log', '--format=%s', 'refs/olvet/store', '--'], { encoding: 'utf8' });
  published = log.split('\n').includes(subject);
  if (!published) await new Promise((resolve) => setTimeout(resolve, 100));
}
try {
  const { pid } = JSON.parse(fs.readFileSync(path.join(repo, '.olvet', 'cache', 'mcp-owner.json'), 'utf8'));
  process.kill(pid, 'SIGTERM');
} catch {}
if (!published) {
  console.error(`origin never received "${subject}"`);
  process.exit(1);
}
