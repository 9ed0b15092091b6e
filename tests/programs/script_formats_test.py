#!/usr/bin/env python3
"""script_formats_test.py ZEMBRA_RUN SCHEMA: zembra-run's reports for scripts, read back by the
parsers scripts use (Python's json and csv modules, jq, a JSON Schema validator against the
schema that ships with the program), over names that are not UTF-8 or hold a comma, a quote and
a line end, with removals that were made and one that stayed; and each removal on record before
its file goes.

The removal that stays is a file on a read-only bind mount, made in a private mount namespace:
as root, or else in a user namespace of its own. Where neither can be had, the test is skipped
and says why (exit 77)."""

import csv
import io
import json
import os
import resource
import subprocess
import sys
import tempfile

import jsonschema

ZEMBRA, SCHEMA = sys.argv[1], sys.argv[2]
SKIP = 77
EROFS = 30
READ_ONLY = "読み取り専用のファイルシステムにあります"

# Names each held by a kept copy in K and a copy in D (marked, removed); "ro" has its copy in R
# (marked, read-only: it stays); "g" is in K and L, neither marked; "solo" pairs with nothing.
COPIED = [b"a", b"\xff\xfe", 'c,"q"\nd'.encode(), b'say "hi"', "写真.jpg".encode(),
          b"\\\x1b[\x7f\xed\xa0\x80"]  # a backslash, ESC, DEL, a surrogate's bytes
MTIME_NS = 1_600_000_000_123_456_789


def make_tree(root):
    files = {}
    for i, name in enumerate(COPIED):
        files[b"K/" + name] = files[b"D/" + name] = b"copy %d" % i
    files[b"K/ro"] = files[b"R/ro"] = b"read-only"
    files[b"K/g"] = files[b"L/g"] = b"g"
    files[b"K/solo"] = b"alone"
    for rel, data in files.items():
        path = os.path.join(os.fsencode(root), rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, ns=(MTIME_NS, MTIME_NS))
    return os.fsencode(os.path.realpath(root))


def namespace_prefix():
    """The command that runs a shell in a mount namespace of its own, or None."""
    for prefix in (["unshare", "--mount", "--propagation", "private"],
                   ["unshare", "--map-root-user", "--mount", "--propagation", "private"]):
        probe = subprocess.run(prefix + ["sh", "-c", "mount -t tmpfs none /mnt"],
                               capture_output=True)
        if probe.returncode == 0:
            return prefix
    return None


def run_zembra(prefix, root, fmt, extra=(), max_bytes=None):
    """zembra-run over the tree, R read-only; its exit code, stdout bytes and stderr text."""
    script = ('mount --bind R R && mount -o remount,bind,ro R && exec "$0" "$@"')
    args = prefix + ["sh", "-c", script, ZEMBRA, "--format", fmt, "--mode", "strict",
                     *extra, "K", "L", "--del", "D", "--del", "R"]

    def limit():
        if max_bytes is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (max_bytes, max_bytes))

    with tempfile.TemporaryFile() as out:
        done = subprocess.run(args, cwd=root, stdout=out, stderr=subprocess.PIPE,
                              preexec_fn=limit)
        out.seek(0)
        return done.returncode, out.read(), done.stderr.decode("utf-8", "surrogateescape")


def visible(path):
    """A path as the report writes it: quoted as bash's $'...' reads it where it holds a control
    byte."""
    if not any(b < 0x20 or b == 0x7F for b in path):
        return path
    named = {0x5C: b"\\\\", 0x27: b"\\'", 0x07: b"\\a", 0x08: b"\\b", 0x09: b"\\t",
             0x0A: b"\\n", 0x0B: b"\\v", 0x0C: b"\\f", 0x0D: b"\\r", 0x1B: b"\\e"}
    out = b"$'"
    for b in path:
        if b in named:
            out += named[b]
        elif b < 0x20 or b == 0x7F:
            out += b"\\x%02X" % b
        else:
            out += bytes([b])
    return out + b"'"


def check(condition, what):
    if not condition:
        sys.exit("script_formats_test: " + what)


def expect_outcome(root, records, way):
    """The records by path, checked against the tree and what the run did to it."""
    by_path = {}
    for r in records:
        by_path[os.path.relpath(r["path"], root)] = r
    check(b"K/solo" not in by_path, "a file without a copy has a record")
    groups = set()
    for name in COPIED:
        kept, gone = by_path[b"K/" + name], by_path[b"D/" + name]
        check(kept["action"] == "kept" and kept["reason"] == "not-marked", f"K/{name!r}: {kept}")
        check(gone["action"] == way and gone["kept_copy"] == root + b"/K/" + name,
              f"D/{name!r}: {gone}")
        check(kept["group"] == gone["group"], f"{name!r} in two groups")
        check(not os.path.exists(root + b"/D/" + name) or way == "would-remove",
              f"D/{name!r} is still there")
        groups.add(kept["group"])
    stayed = by_path[b"R/ro"]
    check(stayed["action"] == "left" and stayed["reason"] == "failed" and
          stayed["errno"] == EROFS and stayed["message"] == READ_ONLY, f"R/ro: {stayed}")
    check(os.path.exists(root + b"/R/ro"), "R/ro went")
    check(by_path[b"K/g"]["group"] == by_path[b"L/g"]["group"], "K/g and L/g apart")
    groups |= {by_path[b"K/ro"]["group"], by_path[b"K/g"]["group"]}
    check(len(groups) == len(COPIED) + 2, f"groups {groups}")
    for r in records:
        check(r["size"] == os.path.getsize(root + b"/K/" + os.path.basename(r["path"])),
              f"size of {r}")
        check(r["mtime"] * 10**9 + r["mtime_nsec"] == MTIME_NS, f"mtime of {r}")
        if r["action"] == "kept":
            st = os.stat(r["path"])
            check((r["device"], r["inode"]) == (st.st_dev, st.st_ino), f"identity of {r}")


def json_records(out):
    text = out.decode("utf-8")  # every byte that is not UTF-8 is escaped
    doc = json.loads(text)
    with open(SCHEMA) as f:
        jsonschema.Draft202012Validator(json.load(f)).validate(doc)
    for r in doc["files"]:
        r["path"] = os.fsencode(r["path"])
        if "kept_copy" in r:
            r["kept_copy"] = os.fsencode(r["kept_copy"])
    return doc, doc["files"]


def check_rfc4180(out):
    """Reads the bytes as RFC 4180 does, strictly: a field that holds a quote, a comma, CR or LF is
    enclosed in quotes, a quote in it doubled. Python's csv module takes a quote in an unquoted
    field as it stands, and so would not tell."""
    at, end = 0, len(out)
    while at < end:
        if out[at:at + 1] == b'"':
            at += 1
            while True:
                close = out.index(b'"', at)
                if out[close + 1:close + 2] != b'"':
                    break
                at = close + 2
            at = close + 1
            check(out[at:at + 1] == b"," or out[at:at + 2] == b"\r\n",
                  f"csv: a quoted field runs on at {out[at - 20:at + 20]!r}")
        else:
            stop = min(i for i in (out.find(b",", at), out.find(b"\r\n", at), end) if i >= 0)
            field = out[at:stop]
            check(not any(c in field for c in (b'"', b"\r", b"\n")),
                  f"csv: an unquoted field holds a quote or a line end: {field!r}")
            at = stop
        at += 2 if out[at:at + 2] == b"\r\n" else 1


def csv_records(out):
    check_rfc4180(out)
    text = io.TextIOWrapper(io.BytesIO(out), encoding="utf-8", errors="surrogateescape",
                            newline="")
    rows = list(csv.DictReader(text))
    for r in rows:
        for field in ("group", "size", "mtime", "mtime_nsec", "device", "inode"):
            r[field] = int(r[field])
        r["errno"] = int(r["errno"]) if r["errno"] else 0
        r["path"] = os.fsencode(r["path"])
        r["kept_copy"] = os.fsencode(r["kept_copy"])
    return rows


def test_json(prefix, base):
    root = make_tree(tempfile.mkdtemp(dir=base))
    code, out, err = run_zembra(prefix, root, "json")
    check(code == 3, f"json: exit {code}: {err}")
    doc, records = json_records(out)
    check((doc["removed"], doc["left"], doc["groups"], doc["complete"]) == (6, 1, 8, True),
          f"json totals: {doc}")
    expect_outcome(root, records, "removed")
    jq = subprocess.run(["jq", "-r", '.files[] | select(.action == "left") | .reason', "-"],
                        input=out, capture_output=True, check=True)
    check(jq.stdout == b"failed\n", f"jq: {jq.stdout!r}")
    jq = subprocess.run(["jq", "-r", '.files[] | select(.action == "removed") | .path', "-"],
                        input=out, capture_output=True, check=True)
    check(root + "/D/写真.jpg\n".encode() in jq.stdout, f"jq: {jq.stdout!r}")


def test_json_of_a_dry_run(prefix, base):
    """A dry run of a way says what that way would do, and changes nothing: the file on the
    read-only mount, whose file system has no trash to take it, stays as in the run."""
    root = make_tree(tempfile.mkdtemp(dir=base))
    code, out, err = run_zembra(prefix, root, "json", ["--dry-run=trash"])
    check(code == 3, f"json dry run: exit {code}: {err}")
    doc, records = json_records(out)
    check(doc["dry_run"] and doc["removal"] == "trash" and doc["removed"] == len(COPIED),
          f"json dry run: {doc}")
    going = sorted(os.path.relpath(r["path"], root) for r in records
                   if r["action"] == "would-trash")
    check(going == sorted([b"D/" + n for n in COPIED]), f"json dry run: {going}")
    stayed = [r for r in records if os.path.relpath(r["path"], root) == b"R/ro"
              and r["action"] == "left"]
    check(len(stayed) == 1 and stayed[0]["reason"] == "no-trash", f"json dry run R/ro: {stayed}")
    check(all(os.path.exists(os.path.join(root, p)) for p in going), "a dry run removed a file")


def test_json_of_a_run_an_error_ends():
    """The document stays whole: the error that ended the run is in it."""
    with tempfile.TemporaryDirectory() as tree:
        done = subprocess.run([ZEMBRA, "--format", "json", tree, os.path.join(tree, "missing")],
                              capture_output=True)
    check(done.returncode == 1, f"json error: exit {done.returncode}")
    doc, records = json_records(done.stdout)
    check(not doc["complete"] and doc["error"].startswith("ﾌｧｲﾙが見つかりません.\n") and
          records == [], f"json error: {doc}")


def test_csv(prefix, base):
    root = make_tree(tempfile.mkdtemp(dir=base))
    code, out, err = run_zembra(prefix, root, "csv")
    check(code == 3, f"csv: exit {code}: {err}")
    check(out.startswith(b"group,path,size,mtime,mtime_nsec,device,inode,action,reason,errno,"
                         b"kept_copy,stayed_at,message\r\n"), "csv header")
    expect_outcome(root, csv_records(out), "removed")


def test_fdupes(prefix, base):
    root = make_tree(tempfile.mkdtemp(dir=base))
    code, out, err = run_zembra(prefix, root, "fdupes", ["--dry-run"])
    check(code == 0, f"fdupes: exit {code}: {err}")
    check(out.endswith(b"\n\n"), "fdupes: a group without its empty line")
    groups = [set(g.split(b"\n")) for g in out[:-2].split(b"\n\n")]
    expected = [{visible(root + b"/K/" + n), visible(root + b"/D/" + n)} for n in COPIED]
    expected.append({root + b"/K/ro", root + b"/R/ro"})
    expected.append({root + b"/K/g", root + b"/L/g"})
    check(sorted(map(sorted, groups)) == sorted(map(sorted, expected)), f"fdupes: {groups}")


def test_overlapping_registrations(base):
    """R with its subdirectories and R/s, marked, reach R/s/x twice: a script that keeps the
    first path of a set and deletes the rest must not be told R/s/x twice, and no record says
    R/s/x is kept while the run removes it."""
    root = tempfile.mkdtemp(dir=base)
    for rel in ("R/s/x", "U/x"):
        os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
        with open(os.path.join(root, rel), "wb") as f:
            f.write(b"same")
        os.utime(os.path.join(root, rel), ns=(MTIME_NS, MTIME_NS))
    root = os.fsencode(os.path.realpath(root))
    dirs = ["--sub", "R", "--del", "R/s", "U"]
    for mode in ("strict", "content", "name"):
        done = subprocess.run([ZEMBRA, "--mode", mode, "--format", "fdupes", "--dry-run", *dirs],
                              cwd=root, capture_output=True)
        check(done.returncode == 0, f"fdupes {mode} overlapping: exit {done.returncode}")
        sets = [s.split(b"\n") for s in done.stdout[:-2].split(b"\n\n")]
        check(all(len(s) == len(set(s)) for s in sets), f"fdupes {mode}: a path twice: {sets}")
        for fmt, records_of in (("json", lambda out: json_records(out)[1]),
                                ("csv", csv_records)):
            done = subprocess.run([ZEMBRA, "--mode", mode, "--format", fmt, *dirs], cwd=root,
                                  capture_output=True)
            records = records_of(done.stdout)
            kept = {r["path"] for r in records if r["action"] == "kept"}
            removed = {r["path"] for r in records if r["action"] == "removed"}
            check(not kept & removed, f"{fmt} {mode}: kept and removed: {kept & removed}")
            check(all(os.path.exists(p) for p in kept), f"{fmt} {mode}: a kept path is gone")
            check(os.path.exists(root + b"/U/x"), f"{fmt} {mode}: the last copy went")
            for rel in (b"R/s/x", b"U/x"):
                if not os.path.exists(root + b"/" + rel):
                    with open(root + b"/" + rel, "wb") as f:
                        f.write(b"same")
                    os.utime(root + b"/" + rel, ns=(MTIME_NS, MTIME_NS))


def test_record_first(prefix, base, fmt, records_of):
    """A report that cannot take the second removal's record: the first file has gone with its
    record on standard output, the second is back, and nothing after it has gone."""
    whole = make_tree(tempfile.mkdtemp(dir=base))
    _, out, _ = run_zembra(prefix, whole, fmt)
    first = out.index(b"removed")
    end = out.index(b"\n", first) + 1
    root = make_tree(tempfile.mkdtemp(dir=base))
    code, out, err = run_zembra(prefix, root, fmt, max_bytes=end + 40)
    check(code == 1 and "I/O ｴﾗｰ (27)." in err, f"{fmt} limited: exit {code}: {err}")
    check(out.count(b"removed") == 1, f"{fmt} limited: {out!r}")
    # Whole records only: what was written reads back once the document is closed.
    if fmt == "json":
        records = json.loads(out.decode() + "]}")["files"] if out.endswith(b"}") else None
        check(records is not None, f"json cut inside a record: {out[-40:]!r}")
    else:
        check(out.endswith(b"\r\n"), f"csv cut inside a record: {out[-40:]!r}")
        records = records_of(out)
    gone = [os.fsencode(r["path"]) for r in records if r["action"] == "removed"]
    check(len(gone) == 1 and not os.path.exists(gone[0]), f"{fmt}: {gone}")
    planned = [root + b"/D/" + n for n in COPIED]
    check(sum(os.path.exists(p) for p in planned) == len(planned) - 1,
          f"{fmt}: more than the recorded file went")
    check(sorted(os.listdir(root + b"/D")) == sorted(n for n in COPIED if root + b"/D/" + n
                                                     not in gone),
          f"{fmt}: a file left under another name")


def main():
    prefix = namespace_prefix()
    if prefix is None:
        print("script_formats_test: skipped: no mount namespace here (needs root or user "
              "namespaces) for the read-only file that stays")
        return SKIP
    with tempfile.TemporaryDirectory() as base:
        test_json(prefix, base)
        test_json_of_a_run_an_error_ends()
        test_json_of_a_dry_run(prefix, base)
        test_csv(prefix, base)
        test_fdupes(prefix, base)
        test_overlapping_registrations(base)
        test_record_first(prefix, base, "json", None)
        test_record_first(prefix, base, "csv", csv_records)
    print("script_formats_test: json, csv and fdupes read back; each removal on record first")
    return 0


if __name__ == "__main__":
    sys.exit(main())
