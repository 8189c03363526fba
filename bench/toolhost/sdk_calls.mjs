// 1,000 sequential tools/call requests from one MCP SDK client, against the fixture
// (standard input/output and hub) and against the SDK's own server (sdk_server.mjs,
// both transports); the median and 99th percentile of one call.
//   node bench/toolhost/sdk_calls.mjs FIXTURE_PROGRAM
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import { startHub, temporaryHome } from '../../tests/toolhost/peers/fixture.mjs';

const program = process.argv[2];
if (!program) {
  console.error('usage: node sdk_calls.mjs FIXTURE_PROGRAM');
  process.exit(2);
}
const calls = 1000;
const here = path.dirname(fileURLToPath(import.meta.url));
const sdkServer = path.join(here, 'sdk_server.mjs');
const { root } = temporaryHome();

async function measure(label, transport) {
  const client = new Client({ name: 'bench', version: '1.0.0' });
  await client.connect(transport);
  for (let i = 0; i < 50; ++i) await client.callTool({ name: 'echo', arguments: { x: i } });
  const times = [];
  for (let i = 0; i < calls; ++i) {
    const start = process.hrtime.bigint();
    await client.callTool({ name: 'echo', arguments: { x: i } });
    times.push(Number(process.hrtime.bigint() - start) / 1e3);
  }
  await client.close();
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`${label.padEnd(28)} median ${at(0.5).toFixed(0).padStart(6)} us   p99 ${at(0.99).toFixed(0).padStart(6)} us`);
}

function sdkHttp() {
  const child = spawn(process.execPath, [sdkServer, 'http'], { stdio: ['ignore', 'pipe', 'inherit'] });
  process.on('exit', () => child.kill('SIGKILL'));
  return new Promise((resolve) => readline.createInterface({ input: child.stdout }).once('line', (url) => resolve({ url, child })));
}

await measure('fixture stdio', new StdioClientTransport({ command: program, args: ['stdio', '--root', root] }));
const hub = await startHub(program, root);
await measure(
  'fixture hub',
  new StreamableHTTPClientTransport(new URL(hub.url), { requestInit: { headers: { Authorization: `Bearer ${hub.token}` } } }),
);
hub.child.kill('SIGKILL');
await measure('sdk McpServer stdio', new StdioClientTransport({ command: process.execPath, args: [sdkServer, 'stdio'] }));
const sdk = await sdkHttp();
await measure('sdk McpServer streamable-http', new StreamableHTTPClientTransport(new URL(sdk.url)));
sdk.child.kill('SIGKILL');
process.exit(0);
