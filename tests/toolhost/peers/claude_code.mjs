// Claude Code's `claude mcp list` against the fixture: the hub registered at user
// scope with its bearer header, the standard input/output server beside it, and the
// hub with a wrong token. Everything runs in a temporary HOME, offline (no model
// call). Usage: node claude_code.mjs FIXTURE_PROGRAM
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { check, fail, startHub, temporaryHome } from './fixture.mjs';

const program = process.argv[2];
if (!program) fail('usage: node claude_code.mjs FIXTURE_PROGRAM');
const { root } = temporaryHome();
const here = path.dirname(fileURLToPath(import.meta.url));
const cli = path.join(here, '..', '..', '..', 'node_modules', '@anthropic-ai', 'claude-code', 'cli-wrapper.cjs');
const env = {
  ...process.env,
  DISABLE_AUTOUPDATER: '1',
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  DISABLE_TELEMETRY: '1',
};

function claude(...args) {
  const run = spawnSync(process.execPath, [cli, ...args], { cwd: root, env, encoding: 'utf8', timeout: 60000 });
  if (run.status !== 0) fail(`claude ${args.join(' ')} exited ${run.status}: ${run.stdout}${run.stderr}`);
  return run.stdout;
}

// Claude Code checks the servers of a trusted folder only. It rewrites the file
// itself, so ours goes in whole, by a temporary file and a rename.
const config = path.join(process.env.HOME, '.claude.json');
fs.writeFileSync(`${config}.tmp`, JSON.stringify({ projects: { [root]: { hasTrustDialogAccepted: true } } }));
fs.renameSync(`${config}.tmp`, config);

const hub = await startHub(program, root);
claude('mcp', 'add', '--scope', 'user', '--transport', 'http', 'fx', hub.url, '--header', `Authorization: Bearer ${hub.token}`);
claude('mcp', 'add', '--scope', 'user', 'fxs', '--', program, 'stdio', '--root', root);
const listed = claude('mcp', 'list');
console.log(listed);
check(listed.includes(`fx: ${hub.url} (HTTP) - \u2714 Connected`), 'the hub with its token is connected');
check(listed.includes(`fxs: ${program} stdio --root ${root} - \u2714 Connected`), 'the stdio server is connected');

claude('mcp', 'remove', '--scope', 'user', 'fx');
claude('mcp', 'add', '--scope', 'user', '--transport', 'http', 'fx', hub.url, '--header', 'Authorization: Bearer wrong');
const refused = claude('mcp', 'list');
console.log(refused);
check(
  refused.includes(
    `fx: ${hub.url} (HTTP) - \u2718 Failed to connect \u2014 Server rejected the configured Authorization header (HTTP 401)`,
  ),
  'the hub with a wrong token is refused with 401',
);
console.log('claude code peer: all checks passed');
process.exit(0);
