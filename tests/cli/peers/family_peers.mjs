// The family tools driven by the MCP TypeScript SDK's client (node_modules, pinned in
// package-lock.json) over standard input/output (`olvet --path REPO mcp`) and over
// Streamable HTTP (`olvet serve`): the tool list's order, the decision schema and which
// tools are announced read-only; errors as -32602 with their exact text and, for budget
// violations, their data; `publish` only on writes other than olvet_admin; the structured
// content equal to the text; on the hub, discovery without `root` and a plan call refused
// without it. Usage: node family_peers.mjs OLVET
import fs from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { check, fail, sameJson } from '../../toolhost/peers/fixture.mjs';
import { peerHome, residentOwnerPid, startHub } from './peer_home.mjs';

const olvet = process.argv[2] && path.resolve(process.argv[2]);
if (!olvet) fail('usage: node family_peers.mjs OLVET');

const { dir, env, run } = await peerHome('olvet-family-peers-');
const repo = path.join(dir, 'repo');

const children = [];
const ownerPid = () => residentOwnerPid(repo);
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
  const pid = ownerPid();
  if (pid) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

run('git', ['init', '-q', '-b', 'main'], repo);
fs.writeFileSync(path.join(repo, 'README.md'), 'demo\n');
run('git', ['add', 'README.md'], repo);
run('git', ['commit', '-q', '-m', 'initial'], repo);
run(olvet, ['init'], repo);

const decisionProperties = ['alternatives_rejected', 'confirm', 'consequences', 'decision', 'id', 'label', 'limit',
  'new_id', 'offset', 'op', 'operational_impact', 'problem', 'reason', 'related_files', 'related_issues', 'root', 'rule',
  'scope', 'superseded_id', 'supporting_note', 'tags', 'text', 'title'];

async function exercise(label, transport, extra) {
  const client = new Client({ name: 'olvet-family-peer', version: '1.0.0' });
  await client.connect(transport);
  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  check(names.length === 31 && names.indexOf('olvet_project') < names.indexOf('olvet_plan') &&
    names.at(-1) === 'olvet_decision', `${label}: tools/list holds the 31 tools in table order`);
  const decision = tools.find((t) => t.name === 'olvet_decision').inputSchema;
  check(sameJson(Object.keys(decision.properties).sort(), decisionProperties) && sameJson(decision.required, ['op']) &&
    decision.additionalProperties === false, `${label}: the decision schema has its twenty-two properties and root`);
  check(/maximum 200 characters/.test(decision.properties.decision.description) &&
    /Maximum 600 characters/.test(decision.properties.rule.description), `${label}: the schema quotes the budgets`);
  const admin = tools.find((t) => t.name === 'olvet_admin');
  check(admin.annotations?.readOnlyHint !== true, `${label}: olvet_admin is not announced read-only`);

  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: { ...args, ...extra } });
    if (result.isError) fail(`${label}: ${name}: ${JSON.stringify(result.content)}`);
    check(sameJson(JSON.parse(result.content[0].text), result.structuredContent),
      `${label}: ${name} ${args.op ?? ''}: the structured content is the text's object`);
    return result.structuredContent;
  };
  const refused = async (name, args) => {
    try {
      await client.callTool({ name, arguments: { ...args, ...extra } });
    } catch (e) {
      if (e instanceof McpError) return e;
      throw e;
    }
    fail(`${label}: ${name} did not fail`);
  };

  const plans = await call('olvet_plan', { op: 'list' });
  check(plans.active_plan === 'Backlog' && !('publish' in plans), `${label}: a plan read publishes nothing`);
  const made = await call('olvet_decision', { op: 'new', title: `From ${label}`, decision: 'D', problem: 'P' });
  check(/^DEC-\d+$/.test(made.id) && typeof made.publish === 'object', `${label}: a decision write is published`);
  const inventory = await call('olvet_admin', { op: 'inventory' });
  check(!('publish' in inventory), `${label}: olvet_admin results carry no publish state`);

  const unknown = await refused('olvet_plan', { op: 'Next' });
  check(unknown.code === -32602 && unknown.message.endsWith(
    "olvet_plan: unknown op 'Next'; expected one of next/show/list/use/set/add/move/remove/clear/populate/new/rename/" +
    'deactivate/archive/delete/drop/milestone'), `${label}: an unknown op is invalid params with the table`);
  const noOp = await refused('olvet_project', {});
  check(noOp.code === -32602 && noOp.message.endsWith('project requires an `op` field'), `${label}: a missing op`);
  const over = await refused('olvet_decision', { op: 'new', title: 'T', decision: 'x'.repeat(201), problem: 'P' });
  check(over.code === -32602 && over.data?.kind === 'validation_failed' && over.data.violations?.[0]?.overage === 1 &&
    over.data.violations[0].field === 'decision', `${label}: a budget violation carries its data`);
  await client.close();
}

await exercise('stdio', new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], env, stderr: 'inherit' }), {});

const hub = await startHub(olvet, dir, env, children);
const httpTransport = () =>
  new StreamableHTTPClientTransport(new URL(hub.url), { requestInit: { headers: { Authorization: `Bearer ${hub.token}` } } });
await exercise('http', httpTransport(), { root: repo });
{
  const client = new Client({ name: 'olvet-family-peer', version: '1.0.0' });
  await client.connect(httpTransport());
  const found = await client.callTool({ name: 'olvet_project', arguments: { op: 'discover' } });
  check(found.isError !== true && found.structuredContent.op === 'discover' && !('target' in found.structuredContent),
    'http: discover runs without root and names no target');
  try {
    await client.callTool({ name: 'olvet_plan', arguments: { op: 'list' } });
    fail('http: a plan call without root did not fail');
  } catch (e) {
    check(e instanceof McpError && /require an explicit repository `root`/.test(e.message),
      'http: a plan call without root is refused');
  }
  await client.close();
}
process.exit(0);
