// The MCP TypeScript SDK's client against `morvex mcp` (StdioClientTransport, without
// MORVEX_CLI) and `morvex serve` (StreamableHTTPClientTransport with the token in
// requestInit.headers). Usage: node sdk_client.mjs MORVEX_PROGRAM
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { agentEnv, check, fail, slowGit, startHub, temporaryHome, writeCrate } from './morvex_hub.mjs';

const program = process.argv[2];
if (!program) fail('usage: node sdk_client.mjs MORVEX_PROGRAM');
const { dir, root } = temporaryHome();
writeCrate(root);

const http = (hub) =>
  new StreamableHTTPClientTransport(new URL(hub.url), {
    requestInit: { headers: { Authorization: `Bearer ${hub.token}` } },
  });

async function exercise(label, transport, args) {
  const client = new Client({ name: 'morvex-peer', version: '1.0.0' });
  await client.connect(transport);
  const info = client.getServerVersion();
  check(info?.name === 'morvex' && /^0\.6\.0\+/.test(info?.version), `${label}: initialize names morvex ${info?.version}`);
  check(client.getInstructions()?.startsWith('This repository is mapped by morvex.'), `${label}: the instructions`);

  const { tools } = await client.listTools();
  check(tools.length === 33 && tools[0].name === 'morvex_brief' && tools[32].name === 'morvex_override_cat',
    `${label}: 33 tools from morvex_brief to morvex_override_cat`);
  const generate = tools.find((t) => t.name === 'morvex_generate');
  check(generate.annotations?.readOnlyHint === false && generate.annotations?.destructiveHint === true,
    `${label}: morvex_generate is a destructive write`);
  const overrideCat = tools.find((t) => t.name === 'morvex_override_cat');
  check(overrideCat.annotations?.readOnlyHint === false, `${label}: morvex_override_cat is not announced read-only`);

  const brief = await client.callTool({ name: 'morvex_brief', arguments: {} });
  check(brief.content?.[0]?.text.startsWith('# morvex navigation protocol\n') &&
    brief.content[0].text.includes('\n\n## Binary currency\n\n'), `${label}: morvex_brief`);

  const made = await client.callTool({ name: 'morvex_generate', arguments: args() });
  check(made.content?.[0]?.text.startsWith(`* Generated ${path.join(root, 'MORVEX.md')} (`), `${label}: morvex_generate`);

  try {
    await client.callTool({ name: 'morvex_find', arguments: args() });
    fail(`${label}: morvex_find without a query did not fail`);
  } catch (e) {
    check(e instanceof McpError && e.code === -32602 && /missing required field 'query'/.test(e.message),
      `${label}: a reader's failure is an McpError -32602`);
  }

  const { resources } = await client.listResources();
  check(resources[0]?.name === 'MORVEX.md' && resources[1]?.name === '.morvex/project.json', `${label}: resources/list`);
  const read = await client.readResource({ uri: resources[0].uri });
  check(read.contents?.[0]?.text.startsWith('# '), `${label}: resources/read of MORVEX.md`);
  return client;
}

// Over standard input/output: ten calls at once, each answered with its own text.
const stdio = await exercise(
  'stdio',
  new StdioClientTransport({ command: program, args: ['mcp', '--root', root], env: agentEnv(), stderr: 'ignore' }),
  () => ({}),
);
const parallel = await Promise.all(
  Array.from({ length: 10 }, (_, i) =>
    stdio.callTool({ name: i % 2 ? 'morvex_where' : 'morvex_find', arguments: i % 2 ? { symbol: 'open_store' } : { query: 'open store' } }),
  ),
);
if (process.env.MORVEX_PEER_VERBOSE) console.log(parallel.map((r) => r.content?.[0]?.text));
check(parallel.every((r, i) => (i % 2 ? /^src\/store\.rs:4-6 \[function\]/ : /^src\/store\.rs:4 /).test(r.content?.[0]?.text)),
  'stdio: 10 parallel calls, each with its own answer');
check((await stdio.ping()) !== undefined, 'stdio: ping after them');
await stdio.close();

// Over the hub: every call names its root.
const hub = await startHub(program, root);
const client = await exercise('http', http(hub), () => ({ root }));
try {
  await client.callTool({ name: 'morvex_tree', arguments: {} });
  fail('http: a call without root ran');
} catch (e) {
  check(e instanceof McpError && e.code === -32602 && /explicit absolute directory `root`/.test(e.message),
    'http: a call without root is refused');
}
await client.close();

// Two clients on a hub whose brief is slow: the second is refused while the first runs.
const slowHub = await startHub(program, root, agentEnv({ PATH: `${slowGit(dir, 2)}:${process.env.PATH}` }));
const first = new Client({ name: 'morvex-peer-1', version: '1.0.0' });
const second = new Client({ name: 'morvex-peer-2', version: '1.0.0' });
await first.connect(http(slowHub));
await second.connect(http(slowHub));
const running = first.callTool({ name: 'morvex_brief', arguments: {} });
await new Promise((r) => setTimeout(r, 700));
try {
  await second.callTool({ name: 'morvex_find', arguments: { root, query: 'store' } });
  fail('http: the second client was not refused');
} catch (e) {
  check(e instanceof McpError && e.code === -32000 && /Server busy/.test(e.message) && e.data?.kind === 'busy',
    'http: the second client gets the busy error -32000');
}
check((await second.listTools()).tools.length === 33, 'http: tools/list is answered while busy');
check((await running).content?.[0]?.text.startsWith('# morvex navigation protocol'), 'http: the slow call completes');
const after = await second.callTool({ name: 'morvex_find', arguments: { root, query: 'open store' } });
check(/src\/store\.rs:4 /.test(after.content?.[0]?.text), 'http: the next call runs once it is done');
await first.close();
await second.close();
console.log('morvex sdk peer: all checks passed');
process.exit(0);
