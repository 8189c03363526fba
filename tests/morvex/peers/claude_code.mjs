// Claude Code against the code map's servers: `morvex mcp --root R` and the hub (HTTP
// with its bearer header), both added at user scope with `claude mcp add`, then `claude
// mcp list` must connect to both and `claude mcp get` show how each is registered.
// Everything runs in a temporary HOME, offline (no model call).
// Usage: node claude_code.mjs MORVEX_PROGRAM
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { agentEnv, check, fail, startHub, temporaryHome } from './morvex_hub.mjs';

const program = process.argv[2];
if (!program) fail('usage: node claude_code.mjs MORVEX_PROGRAM');
const { root } = temporaryHome();
const here = path.dirname(fileURLToPath(import.meta.url));
const cli = path.join(here, '..', '..', '..', 'node_modules', '@anthropic-ai', 'claude-code', 'cli-wrapper.cjs');
const env = agentEnv({
  DISABLE_AUTOUPDATER: '1',
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  DISABLE_TELEMETRY: '1',
});

function claude(...args) {
  const run = spawnSync(process.execPath, [cli, ...args], { cwd: root, env, encoding: 'utf8', timeout: 60000 });
  if (run.status !== 0) fail(`claude ${args.join(' ')} exited ${run.status}: ${run.stdout}${run.stderr}`);
  return run.stdout;
}

// Claude Code checks the servers of a trusted folder only, and rewrites the file itself.
const config = path.join(process.env.HOME, '.claude.json');
fs.writeFileSync(`${config}.tmp`, JSON.stringify({ projects: { [root]: { hasTrustDialogAccepted: true } } }));
fs.renameSync(`${config}.tmp`, config);

const hub = await startHub(program, root);
claude('mcp', 'add', '--scope', 'user', 'morvex', '--', program, 'mcp', '--root', root);
claude('mcp', 'add', '--scope', 'user', '--transport', 'http', 'morvex-hub', hub.url, '--header',
  `Authorization: Bearer ${hub.token}`);
const listed = claude('mcp', 'list');
console.log(listed);
check(listed.includes(`morvex: ${program} mcp --root ${root} - \u2714 Connected`), 'morvex mcp is connected');
check(listed.includes(`morvex-hub: ${hub.url} (HTTP) - \u2714 Connected`), 'the hub with its token is connected');

const stdio = claude('mcp', 'get', 'morvex');
console.log(stdio);
check(/Scope: User config/.test(stdio), 'get: the stdio server is at user scope');
check(/Type: stdio/.test(stdio), 'get: its type is stdio');
check(stdio.includes(`Command: ${program}`), 'get: its command is morvex');
check(stdio.includes(`Args: mcp --root ${root}`), 'get: its arguments');
const http = claude('mcp', 'get', 'morvex-hub');
console.log(http);
check(/Scope: User config/.test(http) && /Type: http/.test(http) && http.includes(`URL: ${hub.url}`),
  'get: the hub is an HTTP server at user scope with its URL');
console.log('morvex claude code peer: all checks passed');
process.exit(0);
