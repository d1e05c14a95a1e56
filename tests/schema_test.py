"""Checks that the JSON Schema of config.json accepts exactly the documents
that kestrum loads.

The documents are those of the reader's decoding tests (written out by
json_reader_test when KESTRUM_CORPUS_DIR is set) and a table of our own. For
each document kestrum's reader gives the verdict (through decode_verdict);
every well-formed one (the reader says ok, wrongType or topLevel) is validated
with python3-jsonschema, and the schema must accept it exactly when the
reader says ok.

Usage: schema_test.py SCHEMA DECODE_VERDICT JSON_READER_TEST
"""

import json
import os
import subprocess
import sys
import tempfile
import threading

import jsonschema

LONG_S = "\u017f"
KELVIN = "\u212a"


def own_cases(settings):
    """Returns the table of our own documents: (name, document bytes, the
    reader's expected verdict). `settings` maps each key to "text" or
    "boolean", as kestrum's own table has them."""
    cases = []

    def add(name, document, verdict):
        data = document if isinstance(document, bytes) else document.encode("utf-8")
        cases.append((name, data, verdict))

    def member(key, value):
        return "{" + json.dumps(key, ensure_ascii=False) + ":" + value + "}"

    for key, kind in settings.items():
        good = "true" if kind == "boolean" else '"x"'
        wrong = ['"true"', "1", "[]", "{}"] if kind == "boolean" else ["true", "false", "0", "[]", "{}"]
        spellings = {key, key.lower(), key.upper(), key.swapcase(), key[0].upper() + key[1:]}
        if "s" in key.lower():
            spellings.add(key.replace("s", LONG_S).replace("S", LONG_S))
            spellings.add(key.upper().replace("S", LONG_S, 1))
        if "k" in key.lower():
            spellings.add(key.replace("k", KELVIN).replace("K", KELVIN))
            spellings.add(key.lower().replace("k", KELVIN))
        for spelling in sorted(spellings):
            add(f"{spelling}: right type", member(spelling, good), "ok")
            add(f"{spelling}: null", member(spelling, "null"), "ok")
            for value in wrong:
                add(f"{spelling}: {value}", member(spelling, value), "wrongType")
        # Near misses are unknown keys, which take any value. (None ends in a
        # line feed: Python's "$" matches before a final line feed, which the
        # ECMA-262 patterns of JSON Schema, as editors run them, do not.)
        for near in (key[:-1], key + "s", key + " ", "_" + key, key.replace("a", "\u00e0", 1),
                     key.replace("i", "\u0131", 1), key.replace("i", "\u0130", 1)):
            if near != key:
                add(f"unknown key {near!r}", member(near, "[1, {}]"), "ok")
        add(f"{key} inside a nested object", '{"x":' + member(key, "[]") + "}", "ok")

    add("top-level null", "null", "ok")
    add("empty object", "{}", "ok")
    add("top-level array", "[]", "topLevel")
    add("top-level array of an object", '[{"logLevel":"x"}]', "topLevel")
    add("top-level number", "3", "topLevel")
    add("top-level string", '"logLevel"', "topLevel")
    add("top-level true", "true", "topLevel")
    add("$schema member", '{"$schema":"./config.schema.json","logLevel":"x"}', "ok")
    add("$schema member of another type", '{"$schema":7}', "ok")
    add("every setting",
        "{" + ",".join(json.dumps(k) + ":" + ("false" if t == "boolean" else '"v"') for k, t in settings.items()) + "}",
        "ok")
    add("one wrong member among good ones", '{"logLevel":"a","latexEngine":5,"webserverDomain":"d"}', "wrongType")
    add("two spellings, both strings", '{"logLevel":"a","LOGLEVEL":"b"}', "ok")
    add("two spellings, the first wrong", '{"LOGLEVEL":1,"logLevel":"b"}', "wrongType")
    add("two spellings, the last wrong", '{"logLevel":"a","loglevel":1}', "wrongType")
    add("repeated key, both right", '{"webserverSecure":true,"webserverSecure":false}', "ok")
    add("repeated key, the last wrong", '{"webserverSecure":true,"webserverSecure":"no"}', "wrongType")
    # A validator sees the object after parsing, which keeps only the last of
    # a repeated key; kestrum checks every occurrence. The test therefore
    # validates member by member, and the README says an editor cannot flag this.
    add("repeated key, the first wrong", '{"webserverSecure":"no","webserverSecure":true}', "wrongType")
    add("repeated unknown key", '{"x":1,"x":[]}', "ok")
    add("invalid UTF-8 in a value", b'{"logLevel":"a\xffb"}', "ok")
    add("invalid UTF-8 in an unknown key", b'{"logLevel\xff":5}', "ok")
    add("lone surrogate escape", '{"logLevel":"\\ud800"}', "ok")
    add("lone surrogate in a key", '{"logLevel\\udc00":5}', "ok")
    add("escaped key", '{"\\u0077ebserverSecure":"x"}', "wrongType")
    add("escaped long s", '{"webserver\\u017fecure":"x"}', "wrongType")
    add("escaped Kelvin sign", '{"certificate\\u212aeyPath":0}', "wrongType")
    return cases


class Members(dict):
    """A parsed object that also keeps its members in order, repeated keys included."""

    def __init__(self, items):
        super().__init__(items)
        self.members = items


def parse(data):
    """Parses a well-formed document as kestrum reads it, for the validator.

    Bytes that are not UTF-8 decode to U+FFFD, as kestrum decodes them; Python
    keeps a lone surrogate escape as a lone surrogate, which like kestrum's
    U+FFFD is still a string. Objects come back as Members."""
    def refuse(name):
        raise ValueError(f"not JSON: {name}")

    return json.loads(data.decode("utf-8", errors="replace"), object_pairs_hook=Members, parse_constant=refuse)


def accepts(validator, top):
    """Validates as kestrum checks: the top-level value's type, then every
    member on its own, so that each occurrence of a repeated key counts."""
    if not isinstance(top, Members):
        return validator.is_valid(top)
    return all(validator.is_valid({key: value}) for key, value in top.members)


def main():
    schema_path, verdict_program, reader_test = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)

    settings = dict(line.split() for line in subprocess.run(
        [verdict_program, "--settings"], check=True, capture_output=True, text=True).stdout.splitlines())

    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        corpus = os.path.join(scratch, "corpus")
        own = os.path.join(scratch, "own")
        os.mkdir(corpus)
        os.mkdir(own)
        subprocess.run([reader_test], check=True, capture_output=True,
                       env=dict(os.environ, KESTRUM_CORPUS_DIR=corpus))
        documents = {}  # path -> (name, expected verdict or None)
        for name in sorted(os.listdir(corpus)):
            documents[os.path.join(corpus, name)] = (f"reader test {name}", None)
        for index, (name, data, verdict) in enumerate(own_cases(settings)):
            path = os.path.join(own, f"{index}.json")
            with open(path, "wb") as f:
                f.write(data)
            documents[path] = (name, verdict)
        if len(os.listdir(corpus)) == 0:
            failures.append("the reader's tests wrote no documents")

        lines = subprocess.run([verdict_program, *documents], check=True, capture_output=True,
                               text=True).stdout.splitlines()
        verdicts = {path: code for code, path in (line.split(" ", 1) for line in lines)}

        counts = {"accepted": 0, "rejected": 0, "not well formed": 0}
        for path, (name, expected) in documents.items():
            verdict = verdicts[path]
            if expected is not None and verdict != expected:
                failures.append(f"{name}: kestrum says {verdict}, the table says {expected}")
                continue
            if verdict not in ("ok", "wrongType", "topLevel"):
                counts["not well formed"] += 1
                continue
            with open(path, "rb") as f:
                data = f.read()
            try:
                top = parse(data)
            except (ValueError, RecursionError) as e:
                failures.append(f"{name}: kestrum says {verdict}, but Python cannot parse it: {e}")
                continue
            accepted = accepts(validator, top)
            counts["accepted" if accepted else "rejected"] += 1
            if accepted != (verdict == "ok"):
                failures.append(f"{name}: kestrum says {verdict}, the schema "
                                f"{'accepts' if accepted else 'rejects'} {data[:80]!r}")
            repeated = isinstance(top, Members) and len(top) != len(top.members)
            if not repeated and validator.is_valid(top) != accepted:
                failures.append(f"{name}: validating the whole object and member by member disagree")

    print(f"{len(documents)} documents: {counts['accepted']} accepted and {counts['rejected']} "
          f"rejected by the schema, {counts['not well formed']} not well formed (not validated)")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    # The reader's tests nest arrays 10000 deep; Python's parser recurses.
    sys.setrecursionlimit(100000)
    threading.stack_size(512 * 1024 * 1024)
    result = []
    worker = threading.Thread(target=lambda: result.append(main()))
    worker.start()
    worker.join()
    sys.exit(result[0] if result else 2)
