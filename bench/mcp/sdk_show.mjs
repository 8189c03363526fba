// 200 sequential `olvet_show` calls from one MCP SDK client through `olvet --path REPO
// mcp` (each forwarded to the repository's resident owner) and through `olvet mcp
// --hub` (answered in that process), beside 200 calls of the
// echo tool of the SDK's own stdio server (bench/toolhost/sdk_server.mjs), on a fresh
// repository with 20 issues filed through the same client: the median and 99th
// percentile of one call.
//   node bench/mcp/sdk_show.mjs OLVET
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const olvet = process.argv[2] && path.resolve(process.argv[2]);
if (!olvet) {
  console.error('usage: node sdk_show.mjs OLVET');
  process.exit(2);
}
const calls = 200;
const sdkServer = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'toolhost', 'sdk_server.mjs');
const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'olvet-sdk-show-')));
const repo = path.join(dir, 'repo');
const env = {
  ...process.env,
  HOME: path.join(dir, 'home'),
  XDG_CONFIG_HOME: path.join(dir, 'config'),
  XDG_CACHE_HOME: path.join(dir, 'cache'),
  XDG_DATA_HOME: path.join(dir, 'data'),
  OLVET_DATA_DIR: path.join(dir, 'olvet-data'),
  HF_ENDPOINT: 'http://127.0.0.1:9',
  GIT_CONFIG_NOSYSTEM: '1',
  GIT_AUTHOR_NAME: 'Bench',
  GIT_AUTHOR_EMAIL: 'bench@example.invalid',
  GIT_COMMITTER_NAME: 'Bench',
  GIT_COMMITTER_EMAIL: 'bench@example.invalid',
};
fs.mkdirSync(repo, { recursive: true });
const ownerFile = path.join(repo, '.olvet', 'cache', 'mcp-owner.json');
process.on('exit', () => {
  try {
    process.kill(JSON.parse(fs.readFileSync(ownerFile, 'utf8')).pid, 'SIGTERM');
  } catch {}
  fs.rmSync(dir, { recursive: true, force: true });
});
const run = (cmd, ...args) => execFileSync(cmd, args, { cwd: repo, env, stdio: ['ignore', 'ignore', 'inherit'] });
run('git', 'init', '-q', '-b', 'main');
run('git', 'commit', '-q', '--allow-empty', '-m', 'first');
run(olvet, 'init');
run(olvet, 'plan', 'new-plan', 'P');

async function measure(label, transport, tool, args) {
  const client = new Client({ name: 'bench', version: '1.0.0' });
  await client.connect(transport);
  for (let i = 0; i < 20; ++i) await client.callTool({ name: tool, arguments: args });
  const times = [];
  for (let i = 0; i < calls; ++i) {
    const start = process.hrtime.bigint();
    await client.callTool({ name: tool, arguments: args });
    times.push(Number(process.hrtime.bigint() - start) / 1e3);
  }
  await client.close();
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`${label.padEnd(34)} median ${at(0.5).toFixed(0).padStart(6)} us   p99 ${at(0.99).toFixed(0).padStart(6)} us`);
}

const olvetMcp = () => new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], env, stderr: 'inherit' });
{
  const client = new Client({ name: 'bench', version: '1.0.0' });
  await client.connect(olvetMcp());
  for (let i = 0; i < 20; ++i) {
    await client.callTool({
      name: 'olvet_new',
      arguments: { title: `Bench issue ${i}`, plan: 'P', concrete_change: 'x', main_surface: 'y', proof_of_done: 'z',
        out_of_scope: 'w', decisions: [], depends_on: [] },
    });
  }
  await client.close();
}
await measure('olvet mcp + owner: olvet_show', olvetMcp(), 'olvet_show', { id: 'ISS-07' });
// The same call answered in the `olvet` process itself, without the owner hop.
await measure('olvet mcp --hub: olvet_show',
  new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp', '--hub'], env, stderr: 'inherit' }),
  'olvet_show', { id: 'ISS-07', root: repo });
await measure('SDK stdio server: echo', new StdioClientTransport({ command: process.execPath, args: [sdkServer, 'stdio'] }),
  'echo', { x: 1 });
process.exit(0);
