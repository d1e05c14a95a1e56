"""Checks kestrum-config's CI formats (github, gitlab, sarif, junit) against
readers that others wrote: GitHub's toolkit, GitLab's documented fields, the
SARIF validator and schema, and a JUnit reader.

Usage: ci_formats_test.py TOOL FIXTURE CHECK [ARGS...], where CHECK is one of
  bad-input                       every format over hostile names and texts
  github-toolkit NODE NPM_DIR JS  escaping compared with @actions/core's
  gitlab                          the Code Quality fields, read as JSON
  sarif                           the log's rules and results, against --json
  sarif-validator MULTITOOL       Microsoft's SARIF validator
  sarif-schema SCHEMA             the SARIF 2.1.0 JSON Schema (python3-jsonschema)
  junit                           read back with junitparser
FIXTURE is the test program that renders made-up reports holding every byte
that no real file can put into a message.
"""

import base64
import contextlib
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree as ElementTree

TOOL, FIXTURE, CHECK = sys.argv[1], sys.argv[2], sys.argv[3]
ARGS = sys.argv[4:]
FORMATS = ["github", "gitlab", "sarif", "junit"]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def expect(condition, message):
    if not condition:
        fail(message)
    return condition


# The files of an ordinary run: each outcome, several problems in one file,
# warnings on a file that loads. Names are bytes, as the file system has them.
ORDINARY = {
    b"good.json": b'{"logLevel": "info"}\n',
    b"typo.json": b'{\n  "na\xc3\xafve": "x", "logLevl": "debug"\n}\n',
    b"types.json": b'{"logLevel": 1,\n "webserverSecure": "yes"}\n',
    b"syntax.json": b'{"logLevel": "a",, }\n',
    b"top.json": b"[1]\n",
    b"comment.json": b'{\n  // the level\n  "logLevel": "info"\n}\n',
    b"latin1.json": b'{"logLevel": "caf\xe9"}\n',
    b"adir": None,  # a directory
}
MISSING = b"missing.json"

# Names that hold what a document format must escape or replace.
HOSTILE = [
    b"line\nbreak.json",
    b"cr\rreturn.json",
    b"per%25cent %0A.json",
    b"co:lon,comma.json",
    b'quote".json',
    b"<tag attr='x'>&amp;.json",
    b"]]>cdata.json",
    b"invalid \xff\x80\xc3( utf8.json",
    b"control \x01\x1b\x7f.json",
    b"caf\xc3\xa9 \xe2\x9c\x93 #frag?query.json",
]


@contextlib.contextmanager
def workdir():
    """Gives a fresh directory, named as bytes as the files in it are."""
    with tempfile.TemporaryDirectory() as directory:
        yield os.fsencode(directory)


def make_files(directory, files):
    for name, content in files.items():
        path = os.path.join(directory, name)
        if content is None:
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "wb") as f:
                f.write(content)


def run_tool(directory, args, status=None):
    """Runs kestrum-config in `directory`; returns its standard output (bytes)."""
    run = subprocess.run([TOOL] + args, cwd=directory, capture_output=True)
    if status is not None:
        expect(run.returncode == status, "%r exits %d, not %d: %r" % (args, run.returncode, status, run.stderr))
    expect(run.stderr == b"", "%r writes to standard error: %r" % (args, run.stderr))
    return run.stdout


def findings_of(directory, names):
    """Returns, for each name, its problems and warnings as --json reports them."""
    out = run_tool(directory, ["check", "--json", "--"] + [os.fsdecode(n) for n in names])
    found = []
    for line in out.splitlines():
        candidate = json.loads(line)["candidates"][0]
        found.append((candidate["problems"], candidate["warnings"], candidate["outcome"] == "loaded"))
    return found


def clean(name):
    """Returns a name as the formats may write it: bytes that are not UTF-8
    and control characters other than tab and line breaks as U+FFFD."""
    text = name.decode("utf-8", "replace")
    return "".join("\ufffd" if (ord(c) < 0x20 and c not in "\t\n\r") or ord(c) == 0x7F else c for c in text)


def character_column(directory, name, line, column):
    """Returns the byte `column` of `line` in the file counted in characters."""
    with open(os.path.join(directory, name), "rb") as f:
        text = f.read().split(b"\n")[line - 1]
    return len(text[: column - 1].decode("utf-8")) + 1


def rule_of(finding):
    """Returns the rule that the CI formats name a finding of --json by: the
    diagnostics engine's, which --json gives beside the coarser kind."""
    return finding["rule"]


def reported(directory, name):
    """Returns the file that a name on the command line stands for: a
    directory's config.json, else the name itself."""
    return os.path.join(name, b"config.json") if os.path.isdir(os.path.join(directory, name)) else name


def message_of(problem, warning=False):
    """Returns the message as the CI formats compose it: a wrong type names
    its setting, an unreadable file says so, and the hint follows on a line."""
    message = problem["message"]
    if not warning and problem["kind"] == "type":
        message += ' for "%s"' % problem["key"]
    if not warning and problem["kind"] == "io":
        message = "cannot read the file: " + message
    if problem.get("hint"):
        message += "\nhint: " + problem["hint"]
    return message


# --- github -----------------------------------------------------------------

COMMAND = re.compile(r"^::(error|warning) ([^:]*)::(.*)$")


def unescape(text):
    return re.sub(r"%(25|0D|0A|3A|2C)", lambda m: {"25": "%", "0D": "\r", "0A": "\n", "3A": ":", "2C": ","}[m[1]], text)


def github_commands(out):
    """Splits workflow commands into (command, {property: escaped value}, escaped message)."""
    commands = []
    text = out.decode("utf-8")
    expect(text == "" or text.endswith("\n"), "the last workflow command is not ended")
    for line in text.splitlines(keepends=False):
        m = COMMAND.match(line)
        if not expect(m is not None, "not one workflow command: %r" % line):
            continue
        properties = {}
        for item in m[2].split(","):
            key, sep, value = item.partition("=")
            expect(sep == "=" and key in {"file", "line", "col", "endLine", "endColumn", "title"},
                   "bad property %r in %r" % (item, line))
            properties[key] = value
        commands.append((m[1], properties, m[3]))
    return commands


# --- the checks that all formats share ---------------------------------------


def well_formed(form, out, where):
    """Parses one document of `form` as its readers would; returns it or None."""
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        fail("%s %s: not UTF-8: %s" % (form, where, e))
        return None
    try:
        if form == "github":
            expect("\r" not in text, "github %s: a raw carriage return splits a command" % where)
            return github_commands(out)
        if form in ("gitlab", "sarif"):
            # Lone surrogates would be escapes no reader can turn into text.
            expect(not re.search(r"\\u[dD][89abAB]", text), "%s %s: a lone surrogate escape" % (form, where))
            return json.loads(text)
        return ElementTree.fromstring(out)
    except (ValueError, ElementTree.ParseError) as e:
        fail("%s %s: not well formed: %s" % (form, where, e))
        return None


def check_relative_uri(uri, path, base_id="%SRCROOT%"):
    """Checks a SARIF artifactLocation: a relative URI reference, against the
    run's %SRCROOT%, that decodes to `path`."""
    if isinstance(uri, dict):
        expect(uri.get("uriBaseId") == base_id, "artifactLocation %r is not relative to %s" % (uri, base_id))
        uri = uri["uri"]
    parts = urllib.parse.urlsplit(uri)
    expect(parts.scheme == "" and parts.netloc == "" and parts.query == "" and parts.fragment == "",
           "sarif uri %r is not a relative path reference" % uri)
    expect(re.fullmatch(r"(?:[A-Za-z0-9\-._~!$&'()*+,;=:@/]|%[0-9A-F]{2})*", uri) is not None,
           "sarif uri %r holds characters a URI cannot" % uri)
    expect(":" not in uri.split("/")[0], "sarif uri %r reads as a scheme" % uri)
    expect(urllib.parse.unquote_to_bytes(uri) == path, "sarif uri %r does not decode to %r" % (uri, path))


def paths_in(form, document):
    """Returns the paths that a parsed document names, in order, once each."""
    paths = []
    if form == "github":
        paths = [unescape(p["file"]) for _, p, _ in document]
    elif form == "gitlab":
        paths = [i["location"]["path"] for i in document]
    elif form == "sarif":
        paths = [r["locations"][0]["physicalLocation"]["artifactLocation"] for r in document["runs"][0]["results"]]
        return list({json.dumps(p): p for p in paths}.values())
    else:
        paths = [c.get("name") for c in document.iter("testcase")]
    return list(dict.fromkeys(paths))


def check_bad_input():
    with workdir() as directory:
        files = {}
        for i, name in enumerate(HOSTILE):
            # Every other file fails; the rest load with a warning.
            files[name] = b'{"logLevel": 1}' if i % 2 == 0 else b'{"logLevl": "x"}'
        make_files(directory, files)
        names = HOSTILE + [b"missing \n%:,\"<&]]>\xff\x01.json"]
        for form in FORMATS:
            out = run_tool(directory, ["check", "--format", form, "--"] + [os.fsdecode(n) for n in names], 1)
            document = well_formed(form, out, "over hostile names")
            if document is None:
                continue
            paths = paths_in(form, document)
            if form == "sarif":
                expect(len(paths) == len(names), "sarif names %d files, not %d" % (len(paths), len(names)))
                for uri, name in zip(paths, names):
                    check_relative_uri(uri, name)
            else:
                # JSON holds control characters as escapes; the others cannot.
                want = [n.decode("utf-8", "replace") if form == "gitlab" else clean(n) for n in names]
                expect(paths == want, "%s names the files %r, not %r" % (form, paths, want))

        # Made-up reports whose messages, hints and keys hold the same bytes.
        for form in FORMATS:
            run = subprocess.run([FIXTURE, form], capture_output=True)
            expect(run.returncode == 0, "format_fixture %s fails: %r" % (form, run.stderr))
            document = well_formed(form, run.stdout, "over hostile messages")
            if document is None:
                continue
            text = run.stdout.decode("utf-8")
            if form == "github":
                expect(len(document) == 4, "github writes %d commands for 4 findings" % len(document))
                for _, _, message in document:
                    expect("]]> k" in message and "%250A%2525" in message, "github message lost bytes: %r" % message)
            elif form == "junit":
                failures_text = "".join(f.text or "" for f in document.iter("failure"))
                expect("]]> k" in failures_text and "<i/> &j;" in failures_text,
                       "junit lost the markup in a message: %r" % failures_text)
                expect("\r\n" in failures_text, "junit lost a carriage return: %r" % failures_text)
                message = next(document.iter("failure")).get("message")
                expect("a\nb\r\nc" in message, "junit attribute lost its line breaks: %r" % message)
            else:
                messages = ([i["description"] for i in document] if form == "gitlab" else
                            [r["message"]["text"] for r in document["runs"][0]["results"]])
                expect(len(messages) == 4, "%s writes %d messages for 4 findings" % (form, len(messages)))
                for message in messages:
                    expect("a\nb\r\nc %0A%25 d:e,f \"g\" 'h' <i/> &j; ]]> k\tl \x01\x1b\x7f m\ufffd\ufffd\ufffd(" in message
                           and "n\x00o caf\u00e9 \u2713" in message, "%s lost bytes of %r" % (form, message))


# --- github: compared with @actions/core ---------------------------------------

# Names and keys that hold what workflow commands escape, and text that is not ASCII.
TOOLKIT_FILES = {
    b"per%cent.json": b'{"log%Level": "x", "logLevel": 1}',
    b"co:lon,comma.json": b'{"log:Level": "x", "log,Level": 2}',
    b"line\nbreak\r.json": b"{\"logLevel\": 'caf\xc3\xa9'}",
    b"na\xc3\xafve \xe2\x9c\x93.json": b'{"na\xc3\xafve": "\xe2\x9c\x93", "logLevl": "x"}',
    b"dir,1/a%0A:b.json": b'{"logLevel": "a",, }',
}


def check_github_toolkit(node, npm_dir, script):
    with workdir() as directory:
        os.makedirs(os.path.join(directory, b"dir,1"))
        make_files(directory, TOOLKIT_FILES)
        names = list(TOOLKIT_FILES) + [MISSING]
        annotations = []
        for name, (problems, warnings, _) in zip(names, findings_of(directory, names)):
            for finding, warning in [(p, False) for p in problems] + [(w, True) for w in warnings]:
                properties = {"title": "kestrum-config: " + rule_of(finding),
                              "file": os.fsdecode(name)}
                if finding["line"]:
                    column = character_column(directory, name, finding["line"], finding["column"])
                    properties.update(startLine=finding["line"], startColumn=column, endLine=finding["line"],
                                      endColumn=column)
                annotations.append({"level": "warning" if warning else "error",
                                    "message": message_of(finding, warning), "properties": properties})
        expect(len(annotations) >= 8, "the fixtures give only %d annotations" % len(annotations))
        # Code given with --eval finds its packages from the working directory.
        with open(script, encoding="utf-8") as f:
            code = f.read()
        toolkit = subprocess.run([node, "--input-type=module", "--eval", code], input=json.dumps(annotations).encode(),
                                 capture_output=True, cwd=npm_dir)
        if not expect(toolkit.returncode == 0, "the toolkit script fails: %r" % toolkit.stderr):
            return
        ours = github_commands(run_tool(directory, ["check", "--format", "github", "--"] +
                                        [os.fsdecode(n) for n in names], 1))
        theirs = github_commands(toolkit.stdout)
        expect(len(ours) == len(theirs), "%d commands, the toolkit writes %d" % (len(ours), len(theirs)))
        for mine, reference in zip(ours, theirs):
            expect(mine[0] == reference[0], "command %r, the toolkit writes %r" % (mine[0], reference[0]))
            for key in sorted(set(mine[1]) | set(reference[1])):
                expect(mine[1].get(key) == reference[1].get(key),
                       "property %s=%r, the toolkit writes %r" % (key, mine[1].get(key), reference[1].get(key)))
            expect(mine[2] == reference[2], "message %r, the toolkit writes %r" % (mine[2], reference[2]))


# --- gitlab --------------------------------------------------------------------


def gitlab_issues(directory, names, status):
    out = run_tool(directory, ["check", "--format", "gitlab", "--"] + [os.fsdecode(n) for n in names], status)
    return json.loads(out.decode("utf-8"))


def check_gitlab():
    with workdir() as directory:
        make_files(directory, ORDINARY)
        names = list(ORDINARY) + [MISSING]
        issues = gitlab_issues(directory, names, 1)
        if not expect(isinstance(issues, list), "the report is not a JSON array"):
            return
        expected = []
        for name, (problems, warnings, _) in zip(names, findings_of(directory, names)):
            expected += [(name, p, False) for p in problems] + [(name, w, True) for w in warnings]
        expect(len(issues) == len(expected), "%d issues for %d findings" % (len(issues), len(expected)))
        for issue, (name, finding, warning) in zip(issues, expected):
            expect(issue.get("description") == message_of(finding, warning), "description %r" % issue.get("description"))
            expect(issue.get("check_name") == rule_of(finding),
                   "check_name %r" % issue.get("check_name"))
            expect(isinstance(issue.get("fingerprint"), str) and issue["fingerprint"] != "",
                   "fingerprint %r" % issue.get("fingerprint"))
            expect(issue.get("severity") == ("minor" if warning else "major"), "severity %r" % issue.get("severity"))
            location = issue.get("location", {})
            expect(location.get("path") == os.fsdecode(reported(directory, name)),
                   "location.path %r" % location.get("path"))
            begin = location.get("lines", {}).get("begin")
            expect(isinstance(begin, int) and begin == max(finding["line"], 1), "lines.begin %r" % begin)
        fingerprints = [i["fingerprint"] for i in issues]
        expect(len(set(fingerprints)) == len(fingerprints), "fingerprints repeat: %r" % fingerprints)

        # The same run gives the same fingerprints; so do the same problems moved down a line.
        expect([i["fingerprint"] for i in gitlab_issues(directory, names, 1)] == fingerprints,
               "fingerprints change from run to run")
        before = {i["description"]: i["fingerprint"] for i in gitlab_issues(directory, [b"types.json"], 1)}
        with open(os.path.join(directory, b"types.json"), "wb") as f:
            f.write(b"\n" + ORDINARY[b"types.json"])
        moved = gitlab_issues(directory, [b"types.json"], 1)
        expect({i["description"]: i["fingerprint"] for i in moved} == before,
               "fingerprints change when lines are added above the problems")
        # The same problem in another file, and a repeated one, are told apart.
        with open(os.path.join(directory, b"twice.json"), "wb") as f:
            f.write(b'{"logLevel": 1, "LOGLEVEL": 2}')
        other = gitlab_issues(directory, [b"twice.json", b"types.json"], 1)
        prints = [i["fingerprint"] for i in other]
        expect(len(set(prints)) == len(prints) == 4, "repeated problems share fingerprints: %r" % prints)
        # However the path is spelt, it is reported relative and normalised,
        # and the fingerprints stay.
        spellings = [b"types.json", b"./types.json", b".//types.json", os.path.join(os.path.realpath(directory), b"types.json")]
        reports = [gitlab_issues(directory, [spelling], 1) for spelling in spellings]
        for spelling, issues in zip(spellings, reports):
            expect([i["location"]["path"] for i in issues] == ["types.json"] * len(issues),
                   "%r is reported as %r" % (spelling, [i["location"]["path"] for i in issues]))
            expect([i["fingerprint"] for i in issues] == [i["fingerprint"] for i in reports[0]],
                   "the fingerprints of %r differ from those of %r" % (spelling, spellings[0]))
        # Files that all load without warnings give an empty array.
        expect(gitlab_issues(directory, [b"good.json", b"good.json"], 0) == [], "issues for files that load")


# --- sarif ---------------------------------------------------------------------


def sarif_documents(directory):
    """Returns the SARIF logs to validate: an ordinary run, hostile names,
    hostile messages, and a run with nothing to report."""
    make_files(directory, ORDINARY)
    make_files(directory, {name: b'{"logLevel": 1}' for name in HOSTILE})
    names = [os.fsdecode(n) for n in list(ORDINARY) + [MISSING]]
    documents = {
        "ordinary": run_tool(directory, ["check", "--format", "sarif", "--"] + names, 1),
        "hostile names": run_tool(directory, ["check", "--format=sarif", "--"] +
                                  [os.fsdecode(n) for n in HOSTILE], 1),
        "hostile messages": subprocess.run([FIXTURE, "sarif"], capture_output=True).stdout,
        "nothing to report": run_tool(directory, ["check", "--format", "sarif", "good.json"], 0),
        "quiet": run_tool(directory, ["check", "--format", "sarif", "-q", "good.json", "syntax.json"], 1),
        "path forms": run_tool(directory, ["check", "--format", "sarif", "--"] + [os.fsdecode(n) for n in
                                                                                path_forms(directory)], 1),
    }
    return documents, names


def path_forms(directory):
    """Makes files that are named in the ways a path can be written: plain,
    with "./", with doubled slashes, absolute, up and down again, with a
    space and with text that is not ASCII; returns their names, as given."""
    os.makedirs(os.path.join(directory, b"sub dir"), exist_ok=True)
    make_files(directory, {b"sub dir/caf\xc3\xa9 \xe2\x9c\x93.json": b'{"logLevel": 1}',
                           b"plain.json": b'{"logLevl": "x"}'})
    base = os.path.basename(directory)
    return [b"plain.json", b"./plain.json", b"sub dir//caf\xc3\xa9 \xe2\x9c\x93.json",
            os.path.join(directory, b"sub dir", b"caf\xc3\xa9 \xe2\x9c\x93.json"),
            b"../" + base + b"/plain.json", b"./sub dir/./missing #1?.json"]


def check_sarif_paths(log, directory):
    """Resolves every result's artifactLocation as a SARIF reader does and
    checks that it names the file that was checked."""
    run = log["runs"][0]
    root = run.get("originalUriBaseIds", {}).get("%SRCROOT%", {}).get("uri", "")
    expect(root == "file://" + urllib.parse.quote(os.fsdecode(os.path.realpath(directory))) + "/",
           "%%SRCROOT%% is %r, not the working directory" % root)
    results = run["results"]
    names = path_forms(directory)
    locations = [r["locations"][0]["physicalLocation"]["artifactLocation"] for r in results]
    # Every name gives one finding: a wrong type, a warning or a missing file.
    if not expect(len(locations) == len(names), "%d results for %d files" % (len(locations), len(names))):
        return
    for location, name in zip(locations, names):
        uri = location["uri"]
        if name.startswith(b"/"):
            expect("uriBaseId" not in location and uri.startswith("file:///"),
                   "the absolute path %r is %r, not a file: URI" % (name, location))
            resolved = uri
        else:
            check_relative_uri(location, os.path.normpath(name))
            resolved = urllib.parse.urljoin(root, uri)
        path = urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(resolved).path)
        want = os.path.normpath(os.path.join(os.path.realpath(directory), name))
        expect(os.path.normpath(path) == want, "%r resolves to %r, not %r" % (location, path, want))
        for fix in results[locations.index(location)].get("fixes", []):
            expect(fix["artifactChanges"][0]["artifactLocation"] == location, "a fix edits %r" % fix)


def check_sarif_content(log, directory, names):
    """Checks an ordinary run's log field by field against --json."""
    run = log["runs"][0]
    driver = run["tool"]["driver"]
    expect(driver["name"] == "kestrum-config", "driver name %r" % driver["name"])
    version = run_tool(directory, ["--version"]).decode().split()[-1]
    expect(driver.get("version") == version, "driver version %r, not %r" % (driver.get("version"), version))
    rules = driver["rules"]
    ids = [r["id"] for r in rules]
    # The rules are the table that explain lists, in its order.
    listed = [line.split()[0] for line in run_tool(directory, ["explain"]).decode().splitlines()[1:]]
    expect(ids == listed, "rules %r, where explain lists %r" % (ids, listed))
    for rule in rules:
        expect(rule["shortDescription"]["text"] and rule["help"]["text"] and rule["help"]["markdown"],
               "rule %s lacks texts" % rule["id"])
        explained = run_tool(directory, ["explain", rule["id"]]).decode()
        expect(rule["help"]["text"].strip() in explained, "rule %s: help is not what explain says" % rule["id"])
    results = run["results"]
    expected = []
    for name, (problems, warnings, _) in zip(names, findings_of(directory, [os.fsencode(n) for n in names])):
        expected += [(name, p, False) for p in problems] + [(name, w, True) for w in warnings]
    expect(len(results) == len(expected), "%d results for %d findings" % (len(results), len(expected)))
    for result, (name, finding, warning) in zip(results, expected):
        rule_id = rule_of(finding)
        expect(result["ruleId"] == rule_id and ids[result["ruleIndex"]] == rule_id, "ruleId %r" % result["ruleId"])
        expect(result["level"] == ("warning" if warning else "error"), "level %r" % result["level"])
        expect(result["message"]["text"] == message_of(finding, warning), "message %r" % result["message"])
        location = result["locations"][0]["physicalLocation"]
        check_relative_uri(location["artifactLocation"], reported(directory, os.fsencode(name)))
        if finding["line"]:
            region = location["region"]
            column = character_column(directory, os.fsencode(name), finding["line"], finding["column"])
            expect(region["startLine"] == finding["line"] and region["startColumn"] == column,
                   "region %r for line %d, column %d" % (region, finding["line"], column))
        else:
            expect("region" not in location, "a region for an unreadable file")
        safeties = [f["properties"]["safety"] for f in result.get("fixes", [])]
        expect(safeties == ([finding["fixable"]] if finding.get("fixable") else []),
               "%s: fixes %r where --json says %r" % (name, safeties, finding.get("fixable")))
    expect(any("fixes" in r for r in results), "no result has a fix")


def check_sarif_fixes_mend(directory):
    """Applies the fixes of each result to a copy of its file, which must then
    load without a problem or warning: the edits are where SARIF says."""
    make_files(directory, {b"two-types.json": b'{"webserverSecure": "true",\n "logLevel": 1}'})
    for name in [b"comment.json", b"typo.json", b"latin1.json", b"two-types.json"]:
        log = json.loads(run_tool(directory, ["check", "--format", "sarif", os.fsdecode(name)]))
        edits = []
        for result in log["runs"][0]["results"]:
            for fix in result.get("fixes", []):
                _, _, offset, length, inserted = replacement_of(fix)
                edits.append((offset, length, inserted))
        with open(os.path.join(directory, name), "rb") as f:
            content = f.read()
        for offset, length, inserted in sorted(edits, reverse=True):
            content = content[:offset] + inserted + content[offset + length:]
        mended = b"mended-" + name
        with open(os.path.join(directory, mended), "wb") as f:
            f.write(content)
        [(problems, warnings, loaded)] = findings_of(directory, [mended])
        expect(edits and loaded and not problems and not warnings,
               "%r mended by its fixes %r is %r: %r %r" % (name, edits, content, problems, warnings))


def check_sarif_validator(multitool):
    # Warnings that are known and accepted: the project has no web page to give
    # as the tool's informationUri, and a file that cannot be read has no region.
    accepted = {"SARIF2005", "SARIF2017"}
    with workdir() as directory:
        documents, names = sarif_documents(directory)
        for where, document in documents.items():
            log = os.path.join(directory, b"log.sarif")
            report = os.path.join(directory, b"validation-%d.sarif" % len(os.listdir(directory)))
            with open(log, "wb") as f:
                f.write(document)
            run = subprocess.run([multitool, "validate", "--level", "Error", "Warning", "-o", report, log],
                                 capture_output=True)
            if not expect(os.path.exists(report), "the validator wrote no report for %s: %r %r" %
                          (where, run.stdout[-2000:], run.stderr[-2000:])):
                continue
            with open(report, encoding="utf-8") as f:
                validation = json.load(f)
            notifications = [n for inv in validation["runs"][0].get("invocations", [])
                             for n in inv.get("toolExecutionNotifications", []) + inv.get("toolConfigurationNotifications", [])
                             if n.get("level") == "error"]
            expect(not notifications, "the validator failed on %s: %r" % (where, notifications))
            for result in validation["runs"][0]["results"]:
                level = result.get("level", "warning")
                if level == "warning" and result["ruleId"] in accepted:
                    continue
                fail("validator %s %s on %s: %s" % (level, result["ruleId"], where,
                                                    json.dumps(result["message"].get("arguments"))))
            unreadable = [r for r in json.loads(document)["runs"][0]["results"] if r["ruleId"] == "io"]
            missing_regions = [r for r in validation["runs"][0]["results"] if r["ruleId"] == "SARIF2017"]
            expect(len(missing_regions) <= len(unreadable), "results other than unreadable files lack a region")


def check_sarif_schema(schema_path):
    import jsonschema

    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    checker = jsonschema.FormatChecker()
    expect("uri-reference" in checker.checkers, "this jsonschema cannot check uri-reference (needs rfc3987)")
    validator = jsonschema.Draft4Validator(schema, format_checker=checker)
    with workdir() as directory:
        documents, names = sarif_documents(directory)
        for where, document in documents.items():
            log = well_formed("sarif", document, where)
            if log is None:
                continue
            for error in validator.iter_errors(log):
                fail("schema on %s: %s at %s" % (where, error.message, list(error.absolute_path)))


# The bytes that format_fixture puts into every path, message, hint and fix.
FIXTURE_BAD = (b"a\nb\r\nc %0A%25 d:e,f \"g\" 'h' <i/> &j; ]]> k\tl \x01\x1b\x7f m\xff\x80\xc3( \xef\xbf\xbe n\x00o "
               b"caf\xc3\xa9 \xe2\x9c\x93")


def replacement_of(fix):
    """Returns (fix kind, safety, byte offset, byte length, bytes inserted) of a SARIF fix."""
    change = fix["artifactChanges"]
    expect(len(change) == 1 and len(change[0]["replacements"]) == 1, "a fix of more than one edit: %r" % fix)
    replacement = change[0]["replacements"][0]
    content = replacement.get("insertedContent", {})
    inserted = base64.b64decode(content["binary"]) if "binary" in content else content.get("text", "").encode()
    region = replacement["deletedRegion"]
    return (fix["properties"]["kind"], fix["properties"]["safety"], region["byteOffset"], region["byteLength"],
            inserted)


def check_sarif_fixes(log):
    """Checks the fixes of format_fixture's log: text where the edit is UTF-8,
    base64 where it is not, a zero length for an insertion."""
    results = log["runs"][0]["results"]
    fixes = [[replacement_of(f) for f in r.get("fixes", [])] for r in results]
    expected = [
        [("single-quotes", "safe", 40, 3, b'"' + FIXTURE_BAD + b'"')],
        [("wrong-type", "unsafe", 52, 0, b"\xff\xfe\x01")],
        [],
        [("unknown-key", "unsafe", 1, len(b"key " + FIXTURE_BAD), b"logLevel")],
    ]
    expect(fixes == expected, "fixes %r, not %r" % (fixes, expected))
    expect("text" in results[3]["fixes"][0]["artifactChanges"][0]["replacements"][0]["insertedContent"],
           "an edit in UTF-8 is not given as text")
    for result in results:
        for fix in result.get("fixes", []):
            uri = fix["artifactChanges"][0]["artifactLocation"]["uri"]
            expect(uri == result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
                   "a fix edits %r, not the result's file" % uri)
            expect(fix["description"]["text"].startswith("write the text in double quotes (kestrum-config fix"),
                   "fix description %r" % fix["description"])


def check_sarif():
    with workdir() as directory:
        documents, names = sarif_documents(directory)
        for where, document in documents.items():
            well_formed("sarif", document, where)
        check_sarif_content(json.loads(documents["ordinary"]), directory, names)
        check_sarif_paths(json.loads(documents["path forms"]), directory)
        check_sarif_fixes(json.loads(documents["hostile messages"]))
        check_sarif_fixes_mend(directory)
        quiet = json.loads(documents["quiet"])["runs"][0]["results"]
        expect(quiet and all(r["level"] == "error" for r in quiet), "quiet keeps %r" % quiet)
        expect(json.loads(documents["nothing to report"])["runs"][0]["results"] == [], "results for a good file")


# --- junit ---------------------------------------------------------------------


def check_junit():
    import junitparser

    with workdir() as directory:
        make_files(directory, ORDINARY)
        names = list(ORDINARY) + [MISSING, b"good.json"]
        report = os.path.join(directory, b"report.xml")
        with open(report, "wb") as f:
            f.write(run_tool(directory, ["check", "--format", "junit", "--"] + [os.fsdecode(n) for n in names], 1))
        xml = junitparser.JUnitXml.fromfile(report)
        suites = list(xml) if isinstance(xml, junitparser.JUnitXml) else [xml]
        if not expect(len(suites) == 1, "%d test suites, not one" % len(suites)):
            return
        suite = suites[0]
        cases = list(suite)
        found = findings_of(directory, names)
        # A file that cannot be read is an error of the test, not a failure.
        unreadable = [not loaded and problems[0]["kind"] == "io" for problems, _, loaded in found]
        failing = sum(1 for (_, _, loaded), erred in zip(found, unreadable) if not loaded and not erred)
        expect(suite.tests == len(names) and len(cases) == len(names), "%d tests for %d files" % (suite.tests, len(names)))
        expect(suite.failures == failing, "%d failures, not %d" % (suite.failures, failing))
        expect(suite.errors == sum(unreadable) == 2, "%d errors, not %d" % (suite.errors, sum(unreadable)))
        for case, name, (problems, warnings, loaded), erred in zip(cases, names, found, unreadable):
            path = os.fsdecode(reported(directory, name))
            expect(case.name == path, "test case %r for %r" % (case.name, path))
            kind = junitparser.Error if erred else junitparser.Failure
            results = [r for r in case.result if isinstance(r, (junitparser.Failure, junitparser.Error))]
            expect(all(isinstance(r, kind) for r in results), "%s: %r where a %s belongs" % (path, results, kind.__name__))
            if loaded:
                expect(results == [] and case.is_passed, "%s loads but its case fails" % path)
            elif expect(len(results) == 1, "%s: %d failures, not one" % (path, len(results))):
                text = results[0].text or ""
                expect(results[0].message.startswith(message_of(problems[0]).split("\n")[0]),
                       "%s: failure message %r" % (path, results[0].message))
                expect(results[0].type == rule_of(problems[0]), "%s: failure type %r" % (path, results[0].type))
                for problem in problems:
                    where = path + (":%d:%d" % (problem["line"], character_column(directory, name, problem["line"],
                                                                                  problem["column"]))
                                    if problem["line"] else "")
                    expect(where + ": error: " + message_of(problem).split("\nhint: ")[0] in text,
                           "%s: the failure lacks %r: %r" % (path, problem["message"], text))
                    if problem["hint"]:
                        expect("hint: " + problem["hint"] in text, "%s: the failure lacks the hint" % path)
            out = case.system_out or ""
            for warning in warnings:
                expect(warning["message"] in out, "%s: system-out lacks %r: %r" % (path, warning["message"], out))
            if not warnings:
                expect(out == "", "%s: system-out without warnings: %r" % (path, out))


CHECKS = {
    "bad-input": check_bad_input,
    "github-toolkit": check_github_toolkit,
    "gitlab": check_gitlab,
    "sarif": check_sarif,
    "sarif-validator": check_sarif_validator,
    "sarif-schema": check_sarif_schema,
    "junit": check_junit,
}

if __name__ == "__main__":
    if CHECK not in CHECKS:
        sys.exit("unknown check " + CHECK)
    CHECKS[CHECK](*ARGS)
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("ok: " + CHECK)
