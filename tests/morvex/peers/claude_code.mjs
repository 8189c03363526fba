// Claude Code against the code map's servers: `morvex mcp --root R` and the hub (HTTP
// with its bearer header), both added at user scope with `claude mcp add`, then `claude
// mcp list` must connect to both and `claude mcp get` show how each is registered.
// Everything runs in a temporary HOME, offline (no model call).
// Usage: node claude_code.mjs MORVEX_PROGRAM
import { claudeIn } from '../../toolhost/peers/fixture.mjs';
import { agentEnv, check, fail, startHub, temporaryHome } from './morvex_hub.mjs';

const program = process.argv[2];
if (!program) fail('usage: node claude_code.mjs MORVEX_PROGRAM');
const { root } = temporaryHome();
const claude = claudeIn(root, agentEnv());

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
