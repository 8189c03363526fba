#!/usr/bin/python3
# A scripted language server standing in for rust-analyzer, which this machine lacks.
# It logs every framed message it receives and acts as the JSON script named by
# MORVEX_LSP_SCRIPT says:
#   {"log": PATH,
#    "on": {METHOD: [[ACTION, ...], ...]}}   the i-th message of METHOD runs the i-th
#                                            list (the last one again after that)
# ACTION is one of
#   {"reply": RESULT}                answer the request just received
#   {"send": MESSAGE}                send a message
#   {"ask": METHOD, "id": ID}        send a request and log whether its answer is null
#   {"raw": TEXT}                    write bytes as they are (a malformed frame)
#   {"close": true}                  close the output and exit at once
#   {"sleep": SECONDS}
# Without a list for a request's method it answers nothing. "exit" ends it. With
# "detach": true it serves from a process of a session of its own, which outlives the
# kill of the started process's group and so logs what arrives after it; "linger":
# SECONDS keeps it (and the output it holds open) that long after "exit".
import json
import os
import sys
import time

script = json.load(open(os.environ["MORVEX_LSP_SCRIPT"]))
if script.get("detach"):
    child = os.fork()
    if child:
        os.waitpid(child, 0)
        sys.exit(0)
    os.setsid()
log = open(script["log"], "a", buffering=1)
seen = {}
out = sys.stdout.buffer
inp = sys.stdin.buffer


def note(text):
    log.write(text + "\n")


def write_frame(message):
    body = json.dumps(message, separators=(",", ":")).encode()
    out.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    out.flush()


def read_frame():
    length = None
    while True:
        line = inp.readline()
        if not line:
            return None
        line = line.rstrip(b"\r\n")
        if not line:
            break
        if line.startswith(b"Content-Length:"):
            length = int(line[15:].strip())
    body = inp.read(length)
    note("recv " + body.decode())
    return json.loads(body)


def act(action, message):
    if "reply" in action:
        write_frame({"jsonrpc": "2.0", "id": message["id"], "result": action["reply"]})
    elif "send" in action:
        write_frame(action["send"])
    elif "ask" in action:
        write_frame({"jsonrpc": "2.0", "id": action["id"], "method": action["ask"], "params": {}})
        answer = read_frame()
        ok = answer is not None and answer.get("id") == action["id"] and "result" in answer and answer["result"] is None
        note("answered null" if ok else "answered otherwise")
    elif "raw" in action:
        out.write(action["raw"].encode("latin-1"))
        out.flush()
    elif "close" in action:
        note("closed")
        out.close()
        os._exit(0)
    elif "sleep" in action:
        time.sleep(action["sleep"])


while True:
    message = read_frame()
    if message is None:
        note("end of input")
        break
    method = message.get("method")
    if method == "exit":
        note("exit")
        time.sleep(script.get("linger", 0))
        break
    lists = script.get("on", {}).get(method)
    if not lists:
        continue
    n = seen.get(method, 0)
    seen[method] = n + 1
    for action in lists[min(n, len(lists) - 1)]:
        act(action, message)
