// The MCP conformance suite's server scenarios against the fixture's hubs. Version
// 0.1.10 sends no headers of its own, so a small loopback proxy adds the bearer
// token. tools-call-error expects a result with isError, while a tool error here is
// an error frame: that scenario must fail. Usage: node conformance.mjs FIXTURE_PROGRAM
import { conformanceScenario, fail, proxyTo, startHub, temporaryHome } from './fixture.mjs';

const program = process.argv[2];
if (!program) fail('usage: node conformance.mjs FIXTURE_PROGRAM');
const { dir, root } = temporaryHome();

const plan = [
  { config: [], scenarios: ['server-initialize', 'ping', 'tools-list', 'tools-call-simple-text'], pass: true },
  // Failing because the tool's error comes as an error frame, and for no other reason.
  { config: [], scenarios: ['tools-call-error'], pass: false, reason: /MCP error -32603: This tool intentionally returns an error/ },
  { config: ['--codemap', '--busy-reject'], scenarios: ['resources-list', 'resources-read-text'], pass: true },
];
let failed = false;
for (const step of plan) {
  const hub = await startHub(program, root, step.config);
  const proxy = await proxyTo(hub);
  for (const name of step.scenarios) {
    const { code, output } = await conformanceScenario(proxy.url, name, dir);
    const passed = code === 0;
    const expected = passed === step.pass && (!step.reason || step.reason.test(output));
    console.log(`${expected ? 'ok' : 'FAIL'}: ${name} ${passed ? 'passed' : 'failed'}${step.pass ? '' : ' (expected: failing by design)'}`);
    if (!expected || process.env.TOOLHOST_PEER_VERBOSE) {
      failed = true;
      console.log(output);
    }
  }
  proxy.server.close();
  hub.child.kill('SIGKILL');
}
if (failed) fail('conformance: an unexpected result');
console.log('conformance peer: all scenarios as expected');
process.exit(0);
