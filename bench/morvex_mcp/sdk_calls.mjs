// 1,000 sequential `morvex_where` calls from one MCP SDK client on a fresh index of
// 2,000 files, over `morvex mcp` and over `morvex serve`; the median and 99th
// percentile of one call, each paying the freshness check and one capture.
//   node bench/morvex_mcp/sdk_calls.mjs MORVEX_PROGRAM
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import { agentEnv, startHub, temporaryHome } from '../../tests/morvex/peers/morvex_hub.mjs';

const program = process.argv[2];
if (!program) {
  console.error('usage: node sdk_calls.mjs MORVEX_PROGRAM');
  process.exit(2);
}
const calls = 1000;
const { dir, root } = temporaryHome();

// The fixture of bench_morvex_mcp: 2,000 Rust files in 40 modules, mapped once.
fs.writeFileSync(path.join(root, 'Cargo.toml'), '[package]\nname = "bench"\nversion = "0.1.0"\ndescription = "Bench."\n');
for (let i = 0; i < 2000; ++i) {
  const folder = path.join(root, 'src', `m${i % 40}`);
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, `f${i}.rs`),
    `//! Module ${i}.\n\n/// Handles request ${i}.\npub fn handle_${i}(n: u32) -> u32 {\n    helper_${i}(n) + 1\n}\n\n` +
    `/// Helps request ${i}.\nfn helper_${i}(n: u32) -> u32 {\n    n * 2\n}\n`);
}
// A PATH of git alone: no embedding helper runs.
const bin = path.join(dir, 'bin');
fs.mkdirSync(bin);
fs.symlinkSync(spawnSync('sh', ['-c', 'command -v git'], { encoding: 'utf8' }).stdout.trim(), path.join(bin, 'git'));
const env = agentEnv({ PATH: bin });
const made = spawnSync(program, ['generate', '--root', root], { env: { ...env, MORVEX_CLI: '1' }, encoding: 'utf8' });
if (made.status !== 0) {
  console.error(made.stderr);
  process.exit(1);
}

async function measure(label, transport, args) {
  const client = new Client({ name: 'bench', version: '1.0.0' });
  await client.connect(transport);
  for (let i = 0; i < 20; ++i) await client.callTool({ name: 'morvex_where', arguments: args(i) });
  const times = [];
  for (let i = 0; i < calls; ++i) {
    const start = process.hrtime.bigint();
    await client.callTool({ name: 'morvex_where', arguments: args(i) });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  await client.close();
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`${label.padEnd(14)} median ${at(0.5).toFixed(1).padStart(7)} ms   p99 ${at(0.99).toFixed(1).padStart(7)} ms`);
}

await measure('morvex mcp', new StdioClientTransport({ command: program, args: ['mcp', '--root', root], env, stderr: 'ignore' }),
  (i) => ({ symbol: `handle_${i % 2000}` }));
const hub = await startHub(program, root, env);
await measure('morvex serve',
  new StreamableHTTPClientTransport(new URL(hub.url), { requestInit: { headers: { Authorization: `Bearer ${hub.token}` } } }),
  (i) => ({ root, symbol: `handle_${i % 2000}` }));
hub.child.kill('SIGKILL');
process.exit(0);
