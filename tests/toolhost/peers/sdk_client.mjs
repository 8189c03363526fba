// The MCP TypeScript SDK's client against the fixture: over standard input/output
// (StdioClientTransport) and over the hub (StreamableHTTPClientTransport with the
// token in requestInit.headers). Usage: node sdk_client.mjs FIXTURE_PROGRAM
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { check, fail, sameJson, startHub, temporaryHome } from './fixture.mjs';

const program = process.argv[2];
if (!program) fail('usage: node sdk_client.mjs FIXTURE_PROGRAM');
const { root } = temporaryHome();

async function exercise(label, transport) {
  const client = new Client({ name: 'toolhost-peer', version: '1.0.0' });
  await client.connect(transport);
  check(client.getServerVersion()?.name === 'fixture', `${label}: initialize names the server`);

  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  check(['echo', 'test_simple_text', 'tool_error'].every((n) => names.includes(n)), `${label}: tools/list`);
  check(tools.every((t) => t.inputSchema?.type === 'object'), `${label}: every inputSchema is an object schema`);

  const text = await client.callTool({ name: 'test_simple_text', arguments: {} });
  check(
    text.content?.[0]?.type === 'text' && text.content[0].text === 'This is a simple text response for testing.',
    `${label}: a text result`,
  );
  const echoed = await client.callTool({ name: 'echo', arguments: { x: 1, s: 'é' } });
  check(sameJson(echoed.structuredContent, { x: 1, s: 'é' }) && echoed.isError === false, `${label}: a structured result`);

  try {
    await client.callTool({ name: 'tool_error', arguments: {} });
    fail(`${label}: tool_error did not fail`);
  } catch (e) {
    check(e instanceof McpError && e.code === -32050 && /refused by the tool/.test(e.message), `${label}: a tool error is an McpError with its code`);
  }
  try {
    await client.callTool({ name: 'no_such_tool', arguments: {} });
    fail(`${label}: an unknown tool did not fail`);
  } catch (e) {
    check(e instanceof McpError && e.code === -32602, `${label}: an unknown tool is invalid params`);
  }

  check(sameJson(await client.ping(), {}), `${label}: ping`);

  const parallel = await Promise.all(
    Array.from({ length: 10 }, (_, i) => client.callTool({ name: 'echo', arguments: { i } })),
  );
  check(parallel.every((r, i) => r.structuredContent?.i === i), `${label}: 10 parallel calls, each with its own answer`);
  await client.close();
}

await exercise('stdio', new StdioClientTransport({ command: program, args: ['stdio', '--root', root], stderr: 'inherit' }));

const hub = await startHub(program, root);
await exercise(
  'http',
  new StreamableHTTPClientTransport(new URL(hub.url), { requestInit: { headers: { Authorization: `Bearer ${hub.token}` } } }),
);

const refused = new Client({ name: 'toolhost-peer', version: '1.0.0' });
try {
  await refused.connect(
    new StreamableHTTPClientTransport(new URL(hub.url), { requestInit: { headers: { Authorization: 'Bearer wrong' } } }),
  );
  fail('http: a wrong token connected');
} catch (e) {
  check(/401/.test(String(e?.message ?? e)) || e?.code === 401, 'http: a wrong token is refused with 401');
}
console.log('sdk peer: all checks passed');
process.exit(0);
