// The demo's agent on the family tools: over `olvet --path REPO mcp` it lists the plans,
// records a decision and reads it back as an ADR, comments on an issue and lists the
// comments, and asks who acts on this machine.
//   node scripts/demo-family.mjs OLVET REPO ISSUE
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [olvet, repo, issue] = process.argv.slice(2);
if (!issue) {
  console.error('usage: node demo-family.mjs OLVET REPO ISSUE');
  process.exit(2);
}
const client = new Client({ name: 'olvet-demo-family', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: olvet, args: ['--path', repo, 'mcp'], stderr: 'inherit' }));
const call = async (tool, args) => {
  const result = await client.callTool({ name: tool, arguments: args });
  if (result.isError) throw new Error(`${tool}: ${result.content[0].text}`);
  return result.structuredContent;
};

const plans = await call('olvet_plan', { op: 'list' });
console.log(`olvet_plan list: active ${plans.active_plan}; ${plans.plans.map((p) => `${p.name} ${p.done}/${p.entries} done`).join(', ')}`);
const made = await call('olvet_decision', {
  op: 'new',
  title: 'Agents file issues through the tool server',
  decision: 'Agents change the project only through olvet tools.',
  problem: 'Edits of the record files by hand bypass the checks.',
  tags: ['agent-surface', 'demo'],
});
console.log(`olvet_decision new: ${made.id} ${made.status}, labels stripped: ${made.stripped_labels.join(', ')}`);
const adr = await call('olvet_decision', { op: 'adr', id: made.id });
console.log(`olvet_decision adr:\n${adr.markdown.split('\n').slice(0, 8).map((l) => `  ${l}`).join('\n')}`);
const added = await call('olvet_comment', { op: 'add', id: issue, text: 'Checked against the demo data.' });
console.log(`olvet_comment add: "${added.text}" by ${added.author || '(no author)'} at ${added.at}`);
const comments = await call('olvet_comment', { op: 'list', id: issue });
console.log(`olvet_comment list: ${comments.comments.length} comment(s) on ${comments.id}`);
const me = await call('olvet_people_whoami', {});
console.log(`olvet_people_whoami: ${me.state}${me.selected ? ` as ${me.display_label}` : ''}`);
await client.close();
