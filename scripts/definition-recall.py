#!/usr/bin/env python3
"""Definition recall of the code map against Universal Ctags.

For each repository (a directory, or a .tar.zst archive of the corpus, unpacked into a
temporary directory), runs `morvex generate`, then `ctags -R` over the same tree (the
index directory and the rendered map excluded), and counts how many of ctags'
functions, methods, classes, structs, interfaces and traits `morvex where` finds: a
definition counts as found when the index holds a symbol of that name in that file.
Only files that have an entry in the map are compared; definitions in other files (of
extensions the map's language detection leaves out, or skipped) are counted apart.

    scripts/definition-recall.py [--morvex build/morvex] [--missed N] REPO_OR_ARCHIVE...
    scripts/definition-recall.py --corpus ../shared/corpus

With --corpus, every archive of that folder is measured (ripgrep, ninja, flask, cobra,
zod, swift-argument-parser, pytest and fmt in the team's corpus). Prints one table row
per repository and, with --missed, up to N missed definitions each.
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

# ctags kinds that are definitions `where` should find, by ctags language.
KINDS = {
    "C": {"function", "struct"},
    "C++": {"function", "class", "struct"},
    "Rust": {"function", "method", "struct", "interface", "trait"},
    "Python": {"function", "member", "class"},
    "Go": {"func", "struct", "interface"},
    "TypeScript": {"function", "method", "class", "interface"},
    "JavaScript": {"function", "method", "class"},
    "Swift": {"function", "method", "class", "struct", "protocol"},
}


def unpack(archive, into):
    os.makedirs(into)
    subprocess.run(["tar", "-C", into, "--zstd", "-xf", archive], check=True)
    return into


def generate(morvex, root):
    env = dict(os.environ, MORVEX_CLI="1", MORVEX_EMBEDDINGS="off")
    done = subprocess.run([morvex, "generate", "--purpose", "Recall measurement."], cwd=root, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"morvex generate failed in {root}: {done.stderr}")
    with open(os.path.join(root, ".morvex", "symbols.json"), encoding="utf-8") as f:
        symbols = json.load(f)
    with open(os.path.join(root, ".morvex", "files.json"), encoding="utf-8") as f:
        files = {entry["path"] for entry in json.load(f)}
    found = set()
    for s in symbols:
        name = s["name"].replace(" ", "")
        found.add((s["file"], name))
        # `where Codec` also answers the specialisations "Codec<bool>" (not "operator<=>"),
        # and `where Iter` a definition written `class Block::Iter`.
        if name.endswith(">") and "<" in name and not name.startswith("operator"):
            found.add((s["file"], name[: name.index("<")]))
        if "::" in name and not name.startswith("operator"):
            found.add((s["file"], name.rsplit("::", 1)[1]))
    return found, files


def ctags_definitions(root):
    done = subprocess.run(["ctags", "-R", "--output-format=json", "--fields=+nKl", "-f", "-",
                           "--exclude=.morvex", "--exclude=MORVEX.md", "."],
                          cwd=root, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    out = set()
    for line in done.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag":
            continue
        if tag.get("kind") not in KINDS.get(tag.get("language"), ()):
            continue
        name = tag["name"]
        # Lambdas ctags names itself are no definitions a user looks up.
        if name.startswith("__anon"):
            continue
        # Names are compared without spaces: ctags writes "operator ==", the map "operator==".
        name = name.replace(" ", "")
        path = tag["path"][2:] if tag["path"].startswith("./") else tag["path"]
        out.add((path, name, tag["kind"], tag.get("line", 0)))
    return out


def measure(morvex, root, missed_limit):
    symbols, files = generate(morvex, root)
    wanted = ctags_definitions(root)
    # Files of extensions the map does not read (its language detection picks them) are
    # counted apart; files it skipped (not UTF-8, too large) have no entry and count here.
    outside = {d for d in wanted if d[0] not in files}
    wanted -= outside
    missed = sorted(d for d in wanted if (d[0], d[1]) not in symbols)
    found = len(wanted) - len(missed)
    by_kind = collections.Counter(d[2] for d in missed)
    return {"wanted": len(wanted), "found": found, "missed": missed[:missed_limit], "outside": len(outside),
            "by_kind": by_kind}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--morvex", default=os.path.join(os.path.dirname(__file__), "..", "build", "morvex"))
    parser.add_argument("--missed", type=int, default=0, help="list up to N missed definitions per repository")
    parser.add_argument("--corpus", help="measure every .tar.zst archive of this folder")
    parser.add_argument("repos", nargs="*")
    args = parser.parse_args()
    if args.corpus:
        args.repos += sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus) if f.endswith(".tar.zst"))
    if not args.repos:
        parser.error("name a repository or an archive, or --corpus")
    morvex = os.path.abspath(args.morvex)
    print("| repository | ctags definitions in mapped files | found by where | recall | missed by kind | "
          "definitions in files not mapped |")
    print("|---|---:|---:|---:|---|---:|")
    details = []
    with tempfile.TemporaryDirectory(prefix="recall-") as scratch:
        for repo in args.repos:
            name = os.path.basename(repo.rstrip("/"))
            if repo.endswith(".tar.zst"):
                name = name[: -len(".tar.zst")]
                root = unpack(repo, os.path.join(scratch, name))
            else:
                root = repo
            r = measure(morvex, root, args.missed)
            recall = 100.0 * r["found"] / r["wanted"] if r["wanted"] else 100.0
            kinds = ", ".join(f"{k} {n}" for k, n in sorted(r["by_kind"].items()))
            print(f"| {name} | {r['wanted']} | {r['found']} | {recall:.1f}% | {kinds or '-'} | {r['outside']} |")
            details.append((name, r["missed"]))
    for name, missed in details:
        for path, symbol, kind, line in missed:
            print(f"{name}: missed {kind} {symbol} at {path}:{line}")


if __name__ == "__main__":
    main()
