// Claude Code's `claude mcp list` against the fixture: the hub registered at user
// scope with its bearer header, the standard input/output server beside it, and the
// hub with a wrong token. Everything runs in a temporary HOME, offline (no model
// call). Usage: node claude_code.mjs FIXTURE_PROGRAM
import { check, claudeIn, fail, startHub, temporaryHome } from './fixture.mjs';

const program = process.argv[2];
if (!program) fail('usage: node claude_code.mjs FIXTURE_PROGRAM');
const { root } = temporaryHome();
const claude = claudeIn(root, process.env);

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
