#!/usr/bin/python3
"""Holds the safe fixes of the repair engine against a reader of JSON with
comments that someone else wrote (Debian's python3-json5): each document of
the table, as that reader reads it, must hold the same data as its repair
read as strict JSON, with one deliberate difference: where the reader drops
the backslash of an invalid escape ("D:\\out" read as "D:out"), the repair
keeps it, and the row says which strings differ so. Every document runs with
LF and with CRLF line breaks. The repair must load with kestrum's own reader
too (repair_filter's status).

Beside the table, documents made at random (with a fixed seed) from random
values, written with every liberty of JSON with comments that the repair
mends (comments, trailing commas, single quotes, bare keys, Unicode spaces,
a byte-order mark, CRLF line breaks), are held against the referee the same
way.

The re-encoding of text saved in Windows-1252 is held against Python's own
codec for that encoding.

usage: repair_referee_test.py REPAIR_FILTER
"""
import json
import random
import subprocess
import sys

import json5

# (name, document, {what the referee reads: what the repair keeps})
TABLE = [
    ("byte-order mark", '\ufeff{"logLevel": "info"}\n', {}),
    ("line comment after a member", '{"logLevel": "info", // default\n"webserverSecure": true}\n', {}),
    ("lines holding only comments",
     '{\n  "logLevel": "info",\n  "latexEngine": "pdflatex"\n  // "webserverDomain": "localhost",\n'
     '  // "webserverSecure": true,\n  // one\n  // two\n}\n', {}),
    ("block comments", '/* head */ {"a": /* was 2 */ 1, /* multi\n line */ "b": [1 /* x */, 2]}', {}),
    ("comment markers inside strings stay", '{"url": "http://example.org/#top", "c": "/* no */"} // yes\n', {}),
    ("trailing commas", '{"a": [1, 2, ], "b": {"c": 1,},\n}', {}),
    ("trailing comma before a comment", '{"a": 1, // last\n}', {}),
    ("single quotes", "{'logLevel': 'say \"hi\" it\\'s', \"b\": 'tab\\there'}", {}),
    ("unquoted keys", '{logLevel: "info", $schema_1: "x", _a: [1]}', {}),
    ("invalid escapes keep their backslash", '{"logFilePath": "C:\\logs\\app.log", "b": "\\q\\n"}',
     {"C:logsapp.log": "C:\\logs\\app.log", "q\n": "\\q\n"}),
    ("valid escapes", '{"a": "\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20AC"}', {}),
    ("tab in a string", '{"a": "x\ty", \'b\': \'\t\'}', {}),
    ("Unicode spaces between tokens", '{\u00a0"a":\u30001,\u2003"b"\u202f:\u00a0[\u2009]\u00a0}', {}),
    ("Unicode spaces inside strings stay", '{"a": "x\u00a0y\u3000z"}', {}),
    ("byte-order mark inside", '{"a": 1,\ufeff "b": 2}', {}),
    ("everything JSON with comments allows at once",
     "\ufeff// settings\n{\n  logLevel: 'debug', /* was info */\n  \"logFilePath\": \"C:\\logs\\a.log\",\n"
     "  latexEngine: \"pdf\tlatex\",\u00a0\n  \"x\": [1, 2, {y: 'z',},],\n  // end\n}\n",
     {"C:logsa.log": "C:\\logs\\a.log"}),
]


# What may stand between two tokens: blanks, Unicode spaces and comments.
GAPS = ["", " ", "\n  ", "\t", "\r\n", "\u00a0", "\u3000", "\u2009", " /* note */ ", " // note\n",
        "\n  // a whole line\n  ", "/*\n   two lines */", "  # a hash line\n"]
CHARACTERS = "ab xyz\"'\\/\u00e9\u20ac\U0001F600\t,:{}[]#"


def random_text(rng):
    return "".join(rng.choice(CHARACTERS) for _ in range(rng.randrange(8)))


def random_value(rng, depth):
    kind = rng.randrange(9 if depth < 3 else 6)
    if kind == 0:
        return rng.randrange(-1000, 1000)
    if kind == 1:
        return rng.choice([1.5, -0.25, 2e3, 1e-3])
    if kind in (2, 3):
        return random_text(rng)
    if kind == 4:
        return rng.choice([True, False])
    if kind == 5:
        return None
    if kind == 6:
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return {random_key(rng): random_value(rng, depth + 1) for _ in range(rng.randrange(4))}


def random_key(rng):
    if rng.random() < 0.5:
        return rng.choice(["logLevel", "latexEngine", "a", "$schema", "_x1", "webserverSecure"])
    return random_text(rng)


def gap(rng):
    return rng.choice(GAPS)


def quoted(rng, text, bare_allowed=False):
    """Writes `text` as JSON with comments may: bare (a key that is an
    identifier), in single quotes or in double quotes; a tab raw or escaped."""
    if bare_allowed and text.replace("_", "a").replace("$", "a").isalnum() and text.isascii() \
            and not text[0].isdigit() and rng.random() < 0.5:
        return text
    quote = rng.choice(["'", '"'])
    out = quote
    for c in text:
        if c == "\\":
            out += "\\\\"
        elif c == quote:
            out += "\\" + c
        elif c == "\t":
            out += rng.choice(["\t", "\\t"])
        else:
            out += c
    return out + quote


def written(rng, value):
    if isinstance(value, dict):
        members = [gap(rng) + quoted(rng, k, True) + gap(rng) + ":" + gap(rng) + written(rng, v) + gap(rng)
                   for k, v in value.items()]
        trailing = "," + gap(rng) if members and rng.random() < 0.4 else ""
        return "{" + ",".join(members) + trailing + "}"
    if isinstance(value, list):
        elements = [gap(rng) + written(rng, v) + gap(rng) for v in value]
        trailing = "," + gap(rng) if elements and rng.random() < 0.4 else ""
        return "[" + ",".join(elements) + trailing + "]"
    if isinstance(value, str):
        return quoted(rng, value)
    return json.dumps(value)


def random_documents(count, seed):
    rng = random.Random(seed)
    for _ in range(count):
        value = {random_key(rng): random_value(rng, 1) for _ in range(rng.randrange(1, 6))}
        text = ("\ufeff" if rng.random() < 0.2 else "") + gap(rng) + written(rng, value) + gap(rng) + "\n"
        yield text


def repair(filter_path, document, unsafe=False):
    args = [filter_path] + (["--unsafe"] if unsafe else [])
    run = subprocess.run(args, input=document, capture_output=True, check=False)
    return run.returncode, run.stdout


def replaced(value, differences):
    if isinstance(value, str):
        return differences.get(value, value)
    if isinstance(value, list):
        return [replaced(v, differences) for v in value]
    if isinstance(value, dict):
        return {replaced(k, differences): replaced(v, differences) for k, v in value.items()}
    return value


def main():
    filter_path = sys.argv[1]
    failures = []
    for name, document, differences in TABLE:
        for label, text in (("LF", document), ("CRLF", document.replace("\n", "\r\n"))):
            case = f"{name} ({label})"
            expected = replaced(json5.loads(text), differences)
            status, repaired = repair(filter_path, text.encode("utf-8"))
            if status != 0:
                failures.append(f"{case}: the repair does not load: {repaired!r}")
                continue
            try:
                got = json.loads(repaired.decode("utf-8"))
            except ValueError as error:
                failures.append(f"{case}: the repair is not JSON ({error}): {repaired!r}")
                continue
            if got != expected:
                failures.append(f"{case}: the repair holds {got!r}, the referee read {expected!r}")
            if label == "CRLF" and b"\n" in repaired.replace(b"\r\n", b""):
                failures.append(f"{case}: a bare line feed in the repair: {repaired!r}")

    # The '#' comment is no JSON5, so the referee reads the document without it.
    for number, text in enumerate(random_documents(400, seed=14)):
        case = f"random document {number} {text!r}"
        expected = json5.loads(text.replace("  # a hash line\n", "\n"))
        status, repaired = repair(filter_path, text.encode("utf-8"))
        try:
            got = json.loads(repaired.decode("utf-8")) if status == 0 else "does not load"
        except ValueError:
            got = "is not JSON"
        if got != expected:
            failures.append(f"{case}: the repair {repaired!r} holds {got!r}, the referee read {expected!r}")

    # Windows-1252 text: each byte that is not UTF-8 becomes the character
    # that encoding gives it; text already in UTF-8 would be left as it is.
    legacy = '{"logFilePath": "C:\\\\Users\\\\Zoë\\\\café – “draft” €5", "latexEngine": "Š‰ÿ"}'
    status, repaired = repair(filter_path, legacy.encode("cp1252"), unsafe=True)
    if status != 0 or repaired != legacy.encode("utf-8"):
        failures.append(f"Windows-1252: the repair is {repaired!r}, the codec gives {legacy.encode('utf-8')!r}")
    status, repaired = repair(filter_path, legacy.encode("cp1252"))
    if repaired != legacy.encode("cp1252"):
        failures.append("Windows-1252: re-encoded without the unsafe fixes")
    # Every byte the encoding defines above ASCII, one by one and all in a row.
    defined = bytes(b for b in range(0x80, 0x100) if b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D))
    for text in [bytes([b]) for b in defined] + [defined]:
        document = b'{"logLevel": "' + text + b'"}'
        status, repaired = repair(filter_path, document, unsafe=True)
        if status != 0 or repaired != document.decode("cp1252").encode("utf-8"):
            failures.append(f"Windows-1252: {document!r} repaired as {repaired!r}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(TABLE)} documents of the table and 400 made at random, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
