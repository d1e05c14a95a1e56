// Drives kestrum-config lsp with Microsoft's client side of the protocol
// (vscode-languageserver-protocol) and holds its positions to Microsoft's
// TextDocument (vscode-languageserver-textdocument): the diagnostics of a
// document with many faults on lines of non-ASCII text, in UTF-16 and in
// UTF-8; a quick fix sent back as an incremental change; source.fixAll
// against `kestrum-config fix`; hover and completion, on documents that load
// and on those that do not; the outline, folds and selection ranges of a
// broken document; a candidate of the
// search shadowed by an earlier one, in a temporary HOME and LOCALAPPDATA;
// garbage on the wire; and the exit statuses. Then what an editor meets as
// people type: messages nested far too deep, cancelled requests, every kind
// of change (lone surrogates, columns inside characters, CR and LF meeting)
// checked against the text opened afresh, and bursts of changes.
//
// usage: node lsp_client_test.js NODE_MODULES KESTRUM_CONFIG KESTRUM
'use strict';
const assert = require('node:assert/strict');
const { test, after } = require('node:test');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { pathToFileURL } = require('url');

const modules = process.argv[2];
const tool = process.argv[3];
const program = process.argv[4];
const rpc = require(path.join(modules, 'vscode-languageserver-protocol', 'node'));
const { TextDocument } = require(path.join(modules, 'vscode-languageserver-textdocument'));

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrum-lsp-'));
// Servers still running when the tests end (one failed half-way) are ended.
const servers = [];
after(() => {
  for (const server of servers) {
    server.connection.dispose();
    server.child.kill();
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A document with a fault of each common kind, most on lines with accents,
// astral characters (two UTF-16 units, four bytes) or both before the fault.
const manyFaults = [
  '{',
  '  // the log: ünïcødé 😀',
  '  "logLevel": "débug 😀",   /* 😀 note */',
  '  \'logFilePath\': "/var/lög",',
  '  "latexEngine": "xé😀",,',
  '  "webserverSecure": "true",',
  '  "certificatePath": "/etc/😀/cert.pem",',
  '}',
  '',
].join('\n');

// [rule, the text the diagnostic starts at, which occurrence of it]
const manyFaultsExpected = [
  ['comment', '// the log', 0],
  ['comment', '/* 😀', 0],
  ['single-quotes', '\'logFilePath\'', 0],
  ['doubled-comma', ',', 3],
  ['trailing-comma', ',', 5],
  ['wrong-type', '"true"', 0],
];

function indexOfNth(text, needle, nth) {
  let at = -1;
  for (let i = 0; i <= nth; ++i) {
    at = text.indexOf(needle, at + 1);
    assert.notEqual(at, -1, `${needle} #${nth} is in the document`);
  }
  return at;
}

// The position of the JavaScript string index `index` in `text`: Microsoft's
// TextDocument for UTF-16; counted in bytes of the line for UTF-8.
function positionAt(text, index, encoding) {
  const utf16 = TextDocument.create('file:///x', 'json', 1, text).positionAt(index);
  if (encoding === 'utf-16') return utf16;
  const lineStart = TextDocument.create('file:///x', 'json', 1, text).offsetAt({ line: utf16.line, character: 0 });
  return { line: utf16.line, character: Buffer.byteLength(text.slice(lineStart, index), 'utf8') };
}

function withTimeout(promise, what, ms = 10000) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms); }),
  ]);
}

// Starts the server and connects a client to it.
function start({ env = {}, encodings, initializationOptions } = {}) {
  const child = spawn(tool, ['lsp'], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
  const errors = [];
  const logger = { error: (m) => errors.push(m), warn: () => {}, info: () => {}, log: () => {} };
  const connection = rpc.createProtocolConnection(new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin), logger);
  const published = [];
  const waiting = [];
  connection.onNotification(rpc.PublishDiagnosticsNotification.type, (params) => {
    published.push(params);
    for (const w of waiting.splice(0)) {
      if (!w.match(params)) waiting.push(w); else w.resolve(params);
    }
  });
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const server = {
    child, connection, errors, exited,
    published: () => published,
    // Resolves with the first diagnostics published for `uri` (at `version`).
    diagnostics(uri, version) {
      const match = (p) => p.uri === uri && (version === undefined || p.version === version);
      const seen = published.find(match);
      if (seen) return Promise.resolve(seen);
      return withTimeout(new Promise((resolve) => waiting.push({ match, resolve })), `diagnostics of ${uri}`);
    },
    async initialize() {
      const capabilities = encodings ? { general: { positionEncodings: encodings } } : {};
      const result = await withTimeout(connection.sendRequest(rpc.InitializeRequest.type,
        { processId: process.pid, rootUri: null, capabilities, initializationOptions }), 'initialize');
      await connection.sendNotification(rpc.InitializedNotification.type, {});
      return result;
    },
    async open(uri, text, version = 1) {
      published.splice(0, published.length, ...published.filter((p) => p.uri !== uri));
      await connection.sendNotification(rpc.DidOpenTextDocumentNotification.type,
        { textDocument: { uri, languageId: 'json', version, text } });
      return server.diagnostics(uri, version);
    },
    async stop() {
      await withTimeout(connection.sendRequest(rpc.ShutdownRequest.type), 'shutdown');
      await connection.sendNotification(rpc.ExitNotification.type);
      const code = await withTimeout(exited, 'exit');
      connection.dispose();
      return code;
    },
  };
  servers.push(server);
  return server;
}

function fileUri(file) { return pathToFileURL(file).href; }

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return file;
}

for (const encoding of ['utf-16', 'utf-8']) {
  test(`diagnostics of a document with many faults, in ${encoding}`, async () => {
    const server = start({ encodings: encoding === 'utf-8' ? ['utf-8', 'utf-16'] : undefined });
    const init = await server.initialize();
    assert.equal(init.capabilities.positionEncoding, encoding);
    assert.equal(init.capabilities.textDocumentSync.change, rpc.TextDocumentSyncKind.Incremental);
    const uri = fileUri(path.join(scratch, `many-${encoding}.json`));
    const { diagnostics } = await server.open(uri, manyFaults);
    for (const d of diagnostics) {
      assert.equal(d.source, 'kestrum');
      assert.ok([1, 2].includes(d.severity), `severity of ${d.code}`);
      assert.ok(d.message.length > 0);
    }
    for (const [rule, marker, nth] of manyFaultsExpected) {
      const start = positionAt(manyFaults, indexOfNth(manyFaults, marker, nth), encoding);
      const found = diagnostics.filter((d) => d.code === rule);
      assert.ok(found.some((d) => d.range.start.line === start.line && d.range.start.character === start.character),
        `${rule} at ${JSON.stringify(start)}; the server gave ${JSON.stringify(found.map((d) => d.range))}`);
    }
    // A fault's range ends where it ends: the block comment ends after "*/".
    const block = diagnostics.find((d) => d.code === 'comment' && d.range.start.line === 2);
    const blockEnd = manyFaults.indexOf('*/') + 2;
    assert.deepEqual(block.range.end, positionAt(manyFaults, blockEnd, encoding));
    assert.equal(await server.stop(), 0);
  });
}

test('a quick fix goes back as an incremental change; source.fixAll makes the bytes of kestrum-config fix',
  async () => {
    const server = start();
    await server.initialize();
    const file = write(path.join(scratch, 'fixes', 'config.json'), manyFaults);
    const uri = fileUri(file);
    let client = TextDocument.create(uri, 'json', 1, manyFaults);
    const first = await server.open(uri, manyFaults);
    const whole = { start: { line: 0, character: 0 }, end: { line: client.lineCount, character: 0 } };
    const actions = await server.connection.sendRequest(rpc.CodeActionRequest.type,
      { textDocument: { uri }, range: whole, context: { diagnostics: first.diagnostics } });
    const quickFixes = actions.filter((a) => a.kind === 'quickfix');
    assert.ok(quickFixes.length >= manyFaultsExpected.length);
    for (const action of quickFixes) {
      assert.equal(action.diagnostics.length, 1);
      assert.equal(/unsafe/.test(action.title), !action.isPreferred, action.title);
    }
    assert.ok(quickFixes.some((a) => !a.isPreferred), 'the quoted boolean has an unsafe fix');

    // The fix of the block comment, applied by the client and sent back as it
    // would send an edit: a range in UTF-16 on a line with astral characters.
    const blockLine = client.positionAt(manyFaults.indexOf('/*')).line;
    const fix = quickFixes.find((a) => a.diagnostics[0].code === 'comment' && a.diagnostics[0].range.start.line === blockLine);
    const edits = fix.edit.changes[uri];
    client = TextDocument.update(client, edits.map((e) => ({ range: e.range, text: e.newText })), 2);
    await server.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: 2 }, contentChanges: edits.map((e) => ({ range: e.range, text: e.newText })) });
    const second = await server.diagnostics(uri, 2);
    assert.ok(!second.diagnostics.some((d) => d.code === 'comment' && d.range.start.line === blockLine));
    assert.equal(second.diagnostics.length, first.diagnostics.length - 1);

    // The quoted boolean's fix is unsafe, so fix leaves it (and then prints
    // nothing, as the file would not load): made here by hand, as a person
    // would, before source.fixAll.
    const unsafe = (await server.connection.sendRequest(rpc.CodeActionRequest.type,
      { textDocument: { uri }, range: whole, context: { diagnostics: [] } }))
      .find((a) => a.diagnostics[0].code === 'wrong-type');
    assert.equal(unsafe.isPreferred, false);
    assert.match(unsafe.title, /unsafe/);
    const unsafeEdits = unsafe.edit.changes[uri].map((e) => ({ range: e.range, text: e.newText }));
    client = TextDocument.update(client, unsafeEdits, 3);
    await server.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: 3 }, contentChanges: unsafeEdits });
    const third = await server.diagnostics(uri, 3);
    assert.ok(!third.diagnostics.some((d) => d.code === 'wrong-type'));
    assert.match(client.getText(), /"webserverSecure": true,/);

    const all = await server.connection.sendRequest(rpc.CodeActionRequest.type,
      { textDocument: { uri }, range: whole, context: { diagnostics: [], only: ['source.fixAll'] } });
    assert.equal(all.length, 1);
    assert.equal(all[0].kind, 'source.fixAll.kestrum');
    const fixed = TextDocument.applyEdits(client, all[0].edit.changes[uri]);
    fs.writeFileSync(file, client.getText());
    assert.equal(fixed, execFileSync(tool, ['fix', file], { encoding: 'utf8' }));
    assert.equal(await server.stop(), 0);
  });

test('hover on keys and completion of keys and of the boolean', async () => {
  const server = start();
  await server.initialize();
  const text = '{\n  "logLevel": "info",\n  "ünï": "😀", "LOGLEVEL": "débug 😀", "logLvel": "x",\n' +
    '  "webserverSecure": true\n}\n';
  const uri = fileUri(path.join(scratch, 'hover.json'));
  const client = TextDocument.create(uri, 'json', 1, text);
  await server.open(uri, text);
  const hover = async (marker) => {
    const position = client.positionAt(text.indexOf(marker) + 2);
    const result = await server.connection.sendRequest(rpc.HoverRequest.type, { textDocument: { uri }, position });
    return result;
  };
  const overridden = await hover('"logLevel"');
  assert.match(overridden.contents.value, /LogLevel/);
  assert.match(overridden.contents.value, /"info"/);
  assert.match(overridden.contents.value, /line 3, overrides it/);
  assert.deepEqual(overridden.range.start, client.positionAt(text.indexOf('"logLevel"')));
  const last = await hover('"LOGLEVEL"');
  assert.match(last.contents.value, /"débug 😀"/);
  assert.match(last.contents.value, /No later member overrides it/);
  assert.deepEqual(last.range, { start: client.positionAt(text.indexOf('"LOGLEVEL"')),
    end: client.positionAt(text.indexOf('"LOGLEVEL"') + '"LOGLEVEL"'.length) });
  const unknown = await hover('"logLvel"');
  assert.match(unknown.contents.value, /selects no setting/);
  assert.match(unknown.contents.value, /probably means `logLevel`/);
  assert.match((await hover('"webserverSecure"')).contents.value, /boolean/);
  assert.equal(await server.connection.sendRequest(rpc.HoverRequest.type,
    { textDocument: { uri }, position: { line: 1, character: 0 } }), null);

  const complete = async (before, after = '') => {
    const typed = TextDocument.create(uri, 'json', 2, before + after);
    await server.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: 2 }, contentChanges: [{ text: before + after }] });
    const result = await server.connection.sendRequest(rpc.CompletionRequest.type,
      { textDocument: { uri }, position: typed.positionAt(before.length) });
    return { items: result.items, typed };
  };
  const keys = await complete('{\n  "😀": 1,\n  "log', '"\n}');
  assert.deepEqual(keys.items.map((i) => i.label).sort(), ['certificateKeyPath', 'certificatePath', 'latexEngine',
    'latexOutputPath', 'latexSourcePath', 'logFilePath', 'logLevel', 'webserverDomain', 'webserverSecure']);
  const logLevel = keys.items.find((i) => i.label === 'logLevel');
  // A key with no ':' after it gets its value too; a key already set is not offered.
  assert.equal(TextDocument.applyEdits(keys.typed, [logLevel.textEdit]), '{\n  "😀": 1,\n  "logLevel": ""\n}');
  const bare = await complete('{ "😀": 1, ');
  assert.equal(TextDocument.applyEdits(bare.typed, [bare.items.find((i) => i.label === 'latexEngine').textEdit]),
    '{ "😀": 1, "latexEngine": ""');
  const offered = async (before, after) => (await complete(before, after)).items.map((i) => i.label);
  const between = await complete('{ "LOGLEVEL": "x",\n  ', '\n  "webserverSecure": true, // on\n  "logFilePath": "/l"\n}');
  assert.deepEqual(between.items.map((i) => i.label).filter((l) => /^(logLevel|webserverSecure|logFilePath)$/.test(l)), []);
  assert.equal(between.items.length, 6);
  // Before another member, the comma goes in as well; the boolean's value is true.
  const item = (list, label) => list.items.find((i) => i.label === label).textEdit;
  assert.equal(TextDocument.applyEdits(between.typed, [item(between, 'latexEngine')]),
    '{ "LOGLEVEL": "x",\n  "latexEngine": "",\n  "webserverSecure": true, // on\n  "logFilePath": "/l"\n}');
  const beforeKey = await complete('{ "', 'w" /* c */ "logLevel": "x" }');
  assert.equal(TextDocument.applyEdits(beforeKey.typed, [item(beforeKey, 'webserverSecure')]),
    '{ "webserverSecure": false, /* c */ "logLevel": "x" }');
  // With ':' after it, only the key is replaced; the key being typed is not counted as set.
  const renamed = await complete('{ "logLev', 'el": 1, "logFilePath": "x" }');
  assert.equal(TextDocument.applyEdits(renamed.typed, [item(renamed, 'logLevel')]), '{ "logLevel": 1, "logFilePath": "x" }');
  assert.ok(!(await offered('{ "logFilePath": "x", "', '" }')).includes('logFilePath'));
  const booleans = await complete('{ "😀": 1, "WebServerSecure": t');
  assert.deepEqual(booleans.items.map((i) => i.label), ['true', 'false']);
  assert.equal(TextDocument.applyEdits(booleans.typed, [booleans.items[0].textEdit]),
    '{ "😀": 1, "WebServerSecure": true');
  assert.deepEqual((await complete('{ "logLevel": ')).items, []);
  assert.deepEqual((await complete('{ "a": { "')).items, []);
  assert.equal(await server.stop(), 0);
});

// The index in `text` of the protocol position `position`, counted in `encoding`.
function indexAt(text, position, encoding) {
  const doc = TextDocument.create('file:///x', 'json', 1, text);
  if (encoding === 'utf-16') return doc.offsetAt(position);
  let index = doc.offsetAt({ line: position.line, character: 0 });
  for (let bytes = 0; bytes < position.character;) {
    const ch = String.fromCodePoint(text.codePointAt(index));
    bytes += Buffer.byteLength(ch, 'utf8');
    index += ch.length;
  }
  return index;
}

function sliceOf(text, range, encoding) {
  return text.slice(indexAt(text, range.start, encoding), indexAt(text, range.end, encoding));
}

// Documents that do not load, as people have them open: a JSONC file, a file
// with a merge conflict, and one being typed.
const jsonc = '{\n  // the level: ünï 😀\n  "logLevel": "débug 😀", /* note */\n  "latexEngine": "xé",\n}\n';
const conflicted = '{\n<<<<<<< HEAD\n  "logLevel": "info",\n=======\n  "logLevel": "débug",\n>>>>>>> branch\n' +
  '  "webserverSecure": true\n}\n';
const midEdit = '{\n  "logLevel": "😀",\n  "latexEngine": \n  "webserverSecure": tr\n';

// [what, document, key hovered, what the hover says]
const brokenHovers = [
  ['a JSONC file', jsonc, '"logLevel"', [/selects the setting `LogLevel`/, /`"débug 😀"`/, /does not load as it stands/]],
  ['a key after a block comment', jsonc, '"latexEngine"', [/`LatexEngine`/, /`"xé"`/]],
  ['the first side of a conflict', conflicted, '"logLevel"', [/`"info"`/, /line 5, overrides it/]],
  ['a member with no value yet', midEdit, '"latexEngine"', [/`LatexEngine`/, /has no value yet/]],
  ['a boolean half typed', midEdit, '"webserverSecure"', [/boolean: true or false/, /`tr` is not a JSON boolean/]],
  ['a JSON5 file: a bare key, a text in single quotes', '{\n  logLevel: \'débug\',\n}\n', 'logLevel',
    [/Only a key in double quotes counts/, /`'débug'` is not a JSON string/]],
];

for (const encoding of ['utf-16', 'utf-8']) {
  test(`hover on documents that do not load, in ${encoding}`, async () => {
    const server = start({ encodings: encoding === 'utf-8' ? ['utf-8'] : undefined });
    await server.initialize();
    for (const [what, text, key, says] of brokenHovers) {
      const uri = fileUri(path.join(scratch, `broken-hover-${encoding}.json`));
      await server.open(uri, text);
      const at = text.indexOf(key);
      const hover = await server.connection.sendRequest(rpc.HoverRequest.type,
        { textDocument: { uri }, position: positionAt(text, at + 3, encoding) });
      assert.ok(hover, `${what}: a hover`);
      for (const pattern of says) assert.match(hover.contents.value, pattern, what);
      assert.equal(sliceOf(text, hover.range, encoding), key, what);
    }
    assert.equal(await server.stop(), 0);
  });
}

const allKeys = ['certificateKeyPath', 'certificatePath', 'latexEngine', 'latexOutputPath', 'latexSourcePath',
  'logFilePath', 'logLevel', 'webserverDomain', 'webserverSecure'];

// [what, text before the cursor, text after it, the labels offered (sorted),
//  an item and the text that choosing it makes]
const brokenCompletions = [
  ['a JSONC file: the keys not yet set, each a member with the comma the next one needs',
    '{\n  // c\n  "logLevel": "x", /* n */\n  ', '\n  "latexEngine": "y",\n}\n',
    allKeys.filter((k) => k !== 'logLevel' && k !== 'latexEngine'), 'webserverSecure',
    '{\n  // c\n  "logLevel": "x", /* n */\n  "webserverSecure": false,\n  "latexEngine": "y",\n}\n'],
  ['a file with a conflict: a key set on either side is not offered',
    '{\n<<<<<<< HEAD\n  "logLevel": "a",\n=======\n  "logFilePath": "b",\n>>>>>>> b\n  ', '\n}\n',
    allKeys.filter((k) => k !== 'logLevel' && k !== 'logFilePath'), 'latexEngine',
    '{\n<<<<<<< HEAD\n  "logLevel": "a",\n=======\n  "logFilePath": "b",\n>>>>>>> b\n  "latexEngine": ""\n}\n'],
  ['mid-edit: a key typed after a member that lacks its comma', '{\n  "logLevel": "😀"\n  "cert', '',
    allKeys.filter((k) => k !== 'logLevel'), 'certificatePath', '{\n  "logLevel": "😀",\n  "certificatePath": ""'],
  ['mid-edit: a key already set, typed in full, is offered again', '{ "logLevel": "x", "LogLevel', '',
    allKeys, 'logLevel', '{ "logLevel": "x", "logLevel": ""'],
  ['mid-edit: a key already set, typed in part, is not', '{ "logLevel": "x", "log', '',
    allKeys.filter((k) => k !== 'logLevel'), 'logFilePath', '{ "logLevel": "x", "logFilePath": ""'],
  ['the boolean before the next member', '{\n  "webserverSecure": t', '\n  "logLevel": "x"\n}',
    ['false', 'true'], 'true', '{\n  "webserverSecure": true,\n  "logLevel": "x"\n}'],
];

test('completion on documents that do not load', async () => {
  const server = start();
  await server.initialize();
  const uri = fileUri(path.join(scratch, 'broken-completion.json'));
  for (const [what, before, after, labels, label, made] of brokenCompletions) {
    const typed = TextDocument.create(uri, 'json', 1, before + after);
    await server.open(uri, before + after);
    const { items } = await server.connection.sendRequest(rpc.CompletionRequest.type,
      { textDocument: { uri }, position: typed.positionAt(before.length) });
    assert.deepEqual(items.map((i) => i.label).sort(), labels, what);
    const item = items.find((i) => i.label === label);
    assert.equal(TextDocument.applyEdits(typed, [item.textEdit, ...(item.additionalTextEdits ?? [])]), made, what);
  }
  assert.equal(await server.stop(), 0);
});

test('completion with snippets leaves a tab stop in the value', async () => {
  const server = start();
  const capabilities = { textDocument: { completion: { completionItem: { snippetSupport: true } } } };
  await withTimeout(server.connection.sendRequest(rpc.InitializeRequest.type,
    { processId: process.pid, rootUri: null, capabilities }), 'initialize');
  const uri = fileUri(path.join(scratch, 'snippets.json'));
  const text = '{\n  \n  "logLevel": "x"\n}\n';
  await server.open(uri, text);
  const { items } = await server.connection.sendRequest(rpc.CompletionRequest.type,
    { textDocument: { uri }, position: { line: 1, character: 2 } });
  const byLabel = Object.fromEntries(items.map((i) => [i.label, i]));
  assert.equal(byLabel.webserverSecure.textEdit.newText, '"webserverSecure": ${1|true,false|},');
  assert.equal(byLabel.latexEngine.textEdit.newText, '"latexEngine": "$1",');
  assert.equal(byLabel.latexEngine.insertTextFormat, rpc.InsertTextFormat.Snippet);
  assert.equal(await server.stop(), 0);
});

// A broken document: a comment, an object that never closes (its members'
// indentation tells where it ends), a block comment, an array of an object,
// a key with no colon, and no closing brace.
const broken = '{\n  // comment\n  "logLevel": "ünï 😀",\n  "smtp": {\n    "port": 25,\n  /* a\n     b */\n' +
  '  "list": [\n    {"a": 1},\n    2\n  ],\n  "logLvel" "x"\n';

// Each symbol as [name, detail, kind, its text, the text of its name, children].
const brokenOutline = [
  ['logLevel', 'setting LogLevel', rpc.SymbolKind.String, '"logLevel": "ünï 😀"', '"logLevel"', []],
  ['smtp', 'selects no setting', rpc.SymbolKind.Object, '"smtp": {\n    "port": 25,', '"smtp"',
    [['port', '', rpc.SymbolKind.Number, '"port": 25', '"port"', []]]],
  ['list', 'selects no setting', rpc.SymbolKind.Array, '"list": [\n    {"a": 1},\n    2\n  ]', '"list"',
    [['0', '', rpc.SymbolKind.Object, '{"a": 1}', '{', [['a', '', rpc.SymbolKind.Number, '"a": 1', '"a"', []]]]]],
  ['logLvel', 'selects no setting', rpc.SymbolKind.String, '"logLvel" "x"', '"logLvel"', []],
];

// [startLine, endLine, kind]
const brokenFolds = [[0, 11, undefined], [3, 4, undefined], [5, 6, 'comment'], [7, 9, undefined]];

// [the text a position is in (and how far into it), the texts of the ranges around it, innermost first]
const brokenSelections = [
  ['"port"', 2, ['"port"', '"port": 25', '{\n    "port": 25,', '"smtp": {\n    "port": 25,',
    broken.slice(0, broken.lastIndexOf('"x"') + 3), broken]],
  ['"ünï', 2, ['"ünï 😀"', '"logLevel": "ünï 😀"', broken.slice(0, broken.lastIndexOf('"x"') + 3), broken]],
  ['{"a"', 3, ['"a"', '"a": 1', '{"a": 1}', '[\n    {"a": 1},\n    2\n  ]', '"list": [\n    {"a": 1},\n    2\n  ]',
    broken.slice(0, broken.lastIndexOf('"x"') + 3), broken]],
];

for (const encoding of ['utf-16', 'utf-8']) {
  test(`the outline, folds and selection ranges of a broken document, in ${encoding}`, async () => {
    const server = start({ encodings: encoding === 'utf-8' ? ['utf-8'] : undefined });
    const { capabilities } = await server.initialize();
    assert.equal(capabilities.documentSymbolProvider, true);
    assert.equal(capabilities.foldingRangeProvider, true);
    assert.equal(capabilities.selectionRangeProvider, true);
    const uri = fileUri(path.join(scratch, `broken-${encoding}.json`));
    await server.open(uri, broken);
    const textDocument = { uri };

    const symbols = await server.connection.sendRequest(rpc.DocumentSymbolRequest.type, { textDocument });
    const shown = (list) => list.map((s) => [s.name, s.detail ?? '', s.kind, sliceOf(broken, s.range, encoding),
      sliceOf(broken, s.selectionRange, encoding), shown(s.children ?? [])]);
    assert.deepEqual(shown(symbols), brokenOutline);

    const folds = await server.connection.sendRequest(rpc.FoldingRangeRequest.type, { textDocument });
    assert.deepEqual(folds.map((f) => [f.startLine, f.endLine, f.kind]), brokenFolds);

    const positions = brokenSelections.map(([marker, into]) => positionAt(broken, broken.indexOf(marker) + into, encoding));
    const ranges = await server.connection.sendRequest(rpc.SelectionRangeRequest.type, { textDocument, positions });
    assert.equal(ranges.length, brokenSelections.length);
    ranges.forEach((range, i) => {
      const texts = [];
      for (let at = range; at; at = at.parent) texts.push(sliceOf(broken, at.range, encoding));
      assert.deepEqual(texts, brokenSelections[i][2], brokenSelections[i][0]);
    });
    assert.equal(await server.stop(), 0);
  });
}

test('a candidate of the search, and one that an earlier candidate shadows', async () => {
  const home = path.join(scratch, 'home');
  const localAppData = path.join(scratch, 'local');
  const bin = path.join(scratch, 'bin');
  const third = write(path.join(home, '.config', 'kestrum', 'config.json'), '{"logLevel": "home"}\n');
  const second = write(path.join(localAppData, 'kestrum', 'config.json'), '{"logLevel": "local"}\n');
  fs.mkdirSync(bin, { recursive: true });
  fs.copyFileSync(program, path.join(bin, 'kestrum'));
  fs.chmodSync(path.join(bin, 'kestrum'), 0o755);
  const env = { HOME: home, LOCALAPPDATA: localAppData };

  let server = start({ env });
  await server.initialize();
  const shadowed = (await server.open(fileUri(third), fs.readFileSync(third, 'utf8'))).diagnostics;
  assert.equal(shadowed.length, 1);
  assert.equal(shadowed[0].code, 'shadowed-candidate');
  assert.equal(shadowed[0].severity, rpc.DiagnosticSeverity.Warning);
  assert.deepEqual(shadowed[0].range.start, { line: 0, character: 0 });
  assert.match(shadowed[0].message, /candidate 3/);
  assert.ok(shadowed[0].message.includes(second), shadowed[0].message);
  const standing = (await server.open(fileUri(second), fs.readFileSync(second, 'utf8'))).diagnostics;
  assert.equal(standing.length, 1);
  assert.equal(standing[0].code, 'search-candidate');
  assert.equal(standing[0].severity, rpc.DiagnosticSeverity.Information);
  const top = await server.connection.sendRequest(rpc.HoverRequest.type,
    { textDocument: { uri: fileUri(third) }, position: { line: 0, character: 0 } });
  assert.match(top.contents.value, /candidate 2 \(under LOCALAPPDATA\)/);
  assert.match(top.contents.value, /candidate 1 \(beside the program\): not known/);
  const elsewhere = (await server.open(fileUri(path.join(scratch, 'elsewhere.json')), '{}')).diagnostics;
  assert.deepEqual(elsewhere, []);
  assert.equal(await server.stop(), 0);

  // With the program named, the file beside it comes first, as the program
  // itself and kestrum-config show find.
  const first = write(path.join(bin, 'config.json'), '{"logLevel": "bin"}\n');
  const shown = JSON.parse(execFileSync(tool, ['show', '--json', '--program', path.join(bin, 'kestrum')],
    { env: { ...process.env, ...env }, encoding: 'utf8' }));
  assert.ok(JSON.stringify(shown).includes(first));
  server = start({ env, initializationOptions: { program: path.join(bin, 'kestrum') } });
  await server.initialize();
  const byProgram = (await server.open(fileUri(second), fs.readFileSync(second, 'utf8'))).diagnostics;
  assert.equal(byProgram[0].code, 'shadowed-candidate');
  assert.ok(byProgram[0].message.includes(first), byProgram[0].message);
  // Broken, candidate 1 no longer shadows the others.
  fs.writeFileSync(first, '{"logLevel": 1}');
  await server.connection.sendNotification(rpc.DidSaveTextDocumentNotification.type,
    { textDocument: { uri: fileUri(second) } });
  const saved = await withTimeout(new Promise((resolve) => {
    server.connection.onNotification(rpc.PublishDiagnosticsNotification.type, resolve);
  }), 'diagnostics after didSave');
  assert.equal(saved.diagnostics[0].code, 'search-candidate');
  assert.equal(await server.stop(), 0);
});

test('garbage on the wire leaves the server answering', async () => {
  const server = start();
  const early = await server.connection.sendRequest('textDocument/hover', {}).catch((e) => e);
  assert.equal(early.code, -32002);
  await server.initialize();
  const garbage = [
    'garbage with no header\r\n',
    'Content-Length: twelve\r\n\r\n',
    'Content-Length: 7\r\n\r\n{"a": 1',
    'Content-Length: 2\r\n\r\n[]',
    'Content-Length: 40\r\n\r\n{"jsonrpc": "1.0", "id": 1, "method": 1}',
    'Content-Length: 3\r\nno blank line\r\n{}\r\n',
  ];
  for (const bytes of garbage) server.child.stdin.write(bytes);
  const missing = await server.connection.sendRequest('kestrum/nothing', {}).catch((e) => e);
  assert.equal(missing.code, rpc.ErrorCodes.MethodNotFound);
  await server.connection.sendNotification('$/cancelRequest', { id: 1 });
  await server.connection.sendNotification('kestrum/unknownNotification', {});
  const bad = await server.connection.sendRequest(rpc.HoverRequest.type, { textDocument: {} }).catch((e) => e);
  assert.equal(bad.code, rpc.ErrorCodes.InvalidParams);
  const uri = fileUri(path.join(scratch, 'after-garbage.json'));
  const { diagnostics } = await server.open(uri, '{"logLevel": "x",}');
  assert.deepEqual(diagnostics.map((d) => d.code), ['trailing-comma']);
  // The answers to messages without a usable id reach the client as errors.
  const logged = server.errors.join('\n');
  assert.match(logged, /-32700/);
  assert.match(logged, /-32600/);
  assert.equal(await server.stop(), 0);
});

test('exit without shutdown ends with status 1, and requests after shutdown are refused', async () => {
  let server = start();
  await server.initialize();
  await server.connection.sendNotification(rpc.ExitNotification.type);
  assert.equal(await withTimeout(server.exited, 'exit'), 1);
  server.connection.dispose();

  server = start();
  await server.initialize();
  await server.connection.sendRequest(rpc.ShutdownRequest.type);
  const refused = await server.connection.sendRequest(rpc.HoverRequest.type,
    { textDocument: { uri: 'file:///x' }, position: { line: 0, character: 0 } }).catch((e) => e);
  assert.equal(refused.code, rpc.ErrorCodes.InvalidRequest);
  await server.connection.sendNotification(rpc.ExitNotification.type);
  assert.equal(await withTimeout(server.exited, 'exit'), 0);
  server.connection.dispose();
});

// Starts the server with Microsoft's message reader on its output and the
// bytes of each message written by hand, for messages that the client would
// not send: deeper than its own JSON.stringify can go, or several in one write.
function startRaw() {
  const child = spawn(tool, ['lsp'], { stdio: ['pipe', 'pipe', 'pipe'] });
  const reader = new rpc.StreamMessageReader(child.stdout);
  const messages = [];
  const waiting = [];
  reader.listen((message) => {
    messages.push(message);
    for (const w of waiting.splice(0)) {
      if (!w.match(message)) waiting.push(w); else w.resolve(message);
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal || code)));
  const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const raw = {
    child, messages, exited,
    // Writes the messages whose bodies are `bodies` in one write.
    write(...bodies) { child.stdin.write(bodies.map(frame).join('')); },
    // Resolves with the first message that `match` takes.
    next(match, what) {
      const seen = messages.find(match);
      if (seen) return Promise.resolve(seen);
      return withTimeout(new Promise((resolve) => waiting.push({ match, resolve })), what);
    },
    answer(id) { return raw.next((m) => m.id === id && m.method === undefined, `the answer to ${id}`); },
  };
  servers.push({ connection: reader, child });
  raw.write(JSON.stringify({ jsonrpc: '2.0', id: 0, method: 'initialize', params: { capabilities: {} } }));
  return raw;
}

const request = (id, method, params) => JSON.stringify({ jsonrpc: '2.0', id, method, params });
const notify = (method, params) => JSON.stringify({ jsonrpc: '2.0', method, params });

test('messages nested far too deep are refused or ignored, and the server answers on', async () => {
  const server = startRaw();
  const deep = (levels) => '['.repeat(levels) + ']'.repeat(levels);
  const uri = 'untitled:deep';
  server.write(notify('textDocument/didOpen', { textDocument: { uri, languageId: 'json', version: 1, text: '{,}' } }));
  for (const levels of [65, 131072, 1 << 20]) {
    // A notification whose params hold a deep array, then a request.
    server.write(`{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"${uri}",` +
      `"version":2},"contentChanges":[{"text":"{}"}],"x":${deep(levels)}}}`);
    server.write(`{"jsonrpc":"2.0","id":"deep-${levels}","method":"textDocument/hover","params":${deep(levels)}}`);
    const refused = await server.answer(`deep-${levels}`);
    assert.equal(refused.error.code, rpc.ErrorCodes.InvalidRequest, JSON.stringify(refused));
    assert.match(refused.error.message, /nests deeper than 64 levels/);
  }
  // The over-deep changes were ignored: the document is still "{,}".
  server.write(request(9, 'textDocument/codeAction', { textDocument: { uri },
    range: { start: { line: 0, character: 0 }, end: { line: 1, character: 0 } }, context: { diagnostics: [] } }));
  const actions = await server.answer(9);
  assert.ok(actions.result.some((a) => a.kind === 'quickfix'), JSON.stringify(actions));
  server.write(request(10, 'shutdown', null), notify('exit', null));
  assert.equal(await withTimeout(server.exited, 'exit'), 0);
});

test('a request cancelled before its turn is answered as cancelled, one not cancelled as usual', async () => {
  const server = startRaw();
  const uri = 'untitled:cancel';
  const text = '{"logLevel": "x"}';
  const position = { line: 0, character: 3 };
  server.write(notify('textDocument/didOpen', { textDocument: { uri, languageId: 'json', version: 1, text } }),
    request(1, 'textDocument/hover', { textDocument: { uri }, position }),
    request('two', 'textDocument/hover', { textDocument: { uri }, position }),
    notify('$/cancelRequest', { id: 1 }),
    notify('$/cancelRequest', { id: 'never sent' }));
  const cancelled = await server.answer(1);
  assert.equal(cancelled.error.code, rpc.LSPErrorCodes.RequestCancelled);
  const answered = await server.answer('two');
  assert.match(answered.result.contents.value, /selects the setting/);
  server.write(request(3, 'shutdown', null), notify('exit', null));
  assert.equal(await withTimeout(server.exited, 'exit'), 0);
});

// The text of a document as the server holds it, seen through what it says:
// its diagnostics, the hover on each key and source.fixAll must be those of
// the same text opened afresh.
async function sameAsFresh(server, uri, text, version, encoding) {
  const edited = await server.diagnostics(uri, version);
  const fresh = `${uri}-fresh-${version}`;
  const reference = await server.open(fresh, text, version);
  assert.deepEqual(edited.diagnostics, reference.diagnostics, `diagnostics at version ${version}`);
  const say = async (target, position) => server.connection.sendRequest(rpc.HoverRequest.type,
    { textDocument: { uri: target }, position });
  const lines = text.split(/\r\n|\r|\n/);
  for (let line = 0; line < lines.length; ++line) {
    for (const match of lines[line].matchAll(/"\w+"\s*:/g)) {
      const character = encoding === 'utf-8' ? Buffer.byteLength(lines[line].slice(0, match.index + 1)) : match.index + 1;
      assert.deepEqual(await say(uri, { line, character }), await say(fresh, { line, character }),
        `hover at ${line}:${character}, version ${version}`);
    }
  }
  const fixAll = async (target) => (await server.connection.sendRequest(rpc.CodeActionRequest.type,
    { textDocument: { uri: target }, range: { start: { line: 0, character: 0 }, end: { line: lines.length, character: 0 } },
      context: { diagnostics: [], only: ['source.fixAll'] } })).map((a) => a.edit.changes[target]);
  assert.deepEqual(await fixAll(uri), await fixAll(fresh), `source.fixAll at version ${version}`);
  await server.connection.sendNotification(rpc.DidCloseTextDocumentNotification.type, { textDocument: { uri: fresh } });
}

test('after every kind of change the server holds the text that Microsoft\'s TextDocument holds', async () => {
  const server = start();
  await server.initialize();
  const uri = fileUri(path.join(scratch, 'in-step.json'));
  const start0 = '{\n  "logLevel": "dé😀bug", // a\n  "logFilePath": "/var/lög",\n  "latexEngine": "x"\n}\n';
  let client = TextDocument.create(uri, 'json', 1, start0);
  await server.open(uri, start0);
  const at = (needle, shift = 0) => client.positionAt(client.getText().indexOf(needle) + shift);
  const range = (from, to) => ({ start: from, end: to });
  // Each step: what it shows, and the changes of one didChange.
  const steps = [
    ['an insertion after an astral character', () => [{ range: range(at('bug'), at('bug')), text: 'ü😀' }]],
    ['a deletion across lines', () => [{ range: range(at('// a'), at('"logFilePath"')), text: '' }]],
    ['a lone high surrogate', () => [{ range: range(at('/var'), at('/var', 1)), text: 'a\ud800b' }]],
    ['a lone low surrogate, then a pair', () => [{ range: range(at('"x"', 1), at('"x"', 2)), text: '\udc00\ud83d\ude00' }]],
    ['several changes in one notification', () => [
      { range: range(at('{'), at('{', 1)), text: '{\r\n  "webserverSecure": tru,' },
      { range: range(at('latexEngine'), at('latexEngine', 5)), text: 'LATEX' }]],
    ['an LF inserted after a CR', () => [{ range: range(at('\r\n', 1), at('\r\n', 2)), text: '' },
      { range: range(at('\r', 1), at('\r', 1)), text: '\n' }]],
    ['an end before its start, and a line past the last', () => [
      { range: range(at('LATEX', 3), at('LATEX', 1)), text: '-' },
      { range: range({ line: 99, character: 0 }, { line: 99, character: 5 }), text: '// end\n' }]],
    ['the whole text', () => [{ text: '{"logLevel": "\ud83d", "latexEngine": 1,}' }]],
    ['a column past its line\'s end', () => [{ range: range({ line: 0, character: 400 }, { line: 0, character: 401 }), text: '\n' }]],
  ];
  let version = 1;
  for (const [what, changes] of steps) {
    const list = changes();
    version += 1;
    client = TextDocument.update(client, list, version);
    await server.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version }, contentChanges: list });
    await sameAsFresh(server, uri, client.getText(), version, 'utf-16').catch((e) => { e.message = `${what}: ${e.message}`; throw e; });
  }
  assert.equal(await server.stop(), 0);
});

test('in UTF-8, a change at a byte inside a character is placed at the character\'s start', async () => {
  const server = start({ encodings: ['utf-8'] });
  await server.initialize();
  const uri = fileUri(path.join(scratch, 'inside.json'));
  await server.open(uri, '{"logLevel": "é😀"}');
  // Byte 15 is inside é (bytes 14 and 15), byte 18 inside 😀 (16 to 19).
  const changes = [{ range: { start: { line: 0, character: 18 }, end: { line: 0, character: 18 } }, text: 'y' },
    { range: { start: { line: 0, character: 15 }, end: { line: 0, character: 15 } }, text: 'x' }];
  await server.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 2 }, contentChanges: changes });
  await sameAsFresh(server, uri, '{"logLevel": "xéy😀"}', 2, 'utf-8');
  const hover = await server.connection.sendRequest(rpc.HoverRequest.type,
    { textDocument: { uri }, position: { line: 0, character: 3 } });
  assert.match(hover.contents.value, /It loads `"xéy😀"`/);
  assert.equal(await server.stop(), 0);
});

test('a burst of changes is published for its newest version, and the diagnostics are capped', async () => {
  const server = start();
  await server.initialize();
  const uri = fileUri(path.join(scratch, 'burst.json'));
  // 1,501 faults: a doubled comma on each line, and a trailing comma.
  const lines = [];
  for (let i = 0; i < 1500; ++i) lines.push(`  "k${i}": 1,,`);
  const text = `{\n${lines.join('\n')}\n}\n`;
  const first = await server.open(uri, text);
  assert.equal(first.diagnostics.length, 1001);
  const last = first.diagnostics[1000];
  assert.equal(last.code, 'more-faults');
  assert.match(last.message, /^501 more faults from here on are not listed: the editor is shown the first 1000/);
  // It sits on the first fault left out: the doubled comma of line 1001.
  assert.deepEqual(last.range.start, { line: 1001, character: lines[1000].indexOf(',,') + 1 });
  let client = TextDocument.create(uri, 'json', 1, text);
  const edits = 200;
  const sent = [];
  for (let version = 2; version <= edits + 1; ++version) {
    const change = { range: { start: { line: 1, character: 3 }, end: { line: 1, character: 3 } }, text: 'x' };
    client = TextDocument.update(client, [change], version);
    sent.push(server.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version }, contentChanges: [change] }));
  }
  await Promise.all(sent);
  await server.diagnostics(uri, edits + 1);
  const versions = server.published().filter((p) => p.uri === uri).map((p) => p.version);
  assert.ok(versions.length < edits / 2, `published for ${versions.length} of ${edits} versions`);
  assert.deepEqual(versions, [...versions].sort((a, b) => a - b), 'versions in order');
  await sameAsFresh(server, uri, client.getText(), edits + 1, 'utf-16');
  assert.equal(await server.stop(), 0);
});

test('the words of the diagnostics: keys whole, a literal at its word, columns in the negotiated unit', async () => {
  // "lögLevel" puts a two-byte character before the places the messages name.
  const keys = '{\n  "lögLevel": 1, "logLevel": "x", "logLevel": "y", logFilPath: 1\n}\n';
  const literal = '{\n  "webserverSecure": tru\n}\n';
  for (const encoding of ['utf-16', 'utf-8']) {
    const server = start({ encodings: encoding === 'utf-8' ? ['utf-8'] : undefined });
    await server.initialize();
    const { diagnostics } = await server.open(fileUri(path.join(scratch, `keys-${encoding}.json`)), keys);
    const about = (code, key) => diagnostics.find((d) => d.code === code && d.message.includes(key));
    assert.match(about('unknown-key', 'logFilPath').message, /^unknown key "logFilPath" is ignored; did you mean "logFilePath"\?/);
    // The first "logLevel" starts at the 18th character of line 2, its 19th byte.
    const first = positionAt(keys, keys.indexOf('"logLevel"'), encoding);
    assert.match(about('duplicate-setting', 'logLevel').message,
      new RegExp(`the member at line 2, column ${first.character + 1} set it first`));
    const [stop] = (await server.open(fileUri(path.join(scratch, `literal-${encoding}.json`)), literal)).diagnostics;
    assert.equal(stop.message, 'invalid literal');
    assert.deepEqual(stop.range, { start: positionAt(literal, literal.indexOf('tru'), encoding),
      end: positionAt(literal, literal.indexOf('tru') + 3, encoding) });
    assert.equal(await server.stop(), 0);
  }
});

test('without the program, the note on a candidate says that candidate 1 is not known', async () => {
  const home = path.join(scratch, 'home-unnamed');
  const file = write(path.join(home, '.config', 'kestrum', 'config.json'), '{"logLevel": "home"}\n');
  const server = start({ env: { HOME: home, LOCALAPPDATA: '' } });
  await server.initialize();
  const [note] = (await server.open(fileUri(file), fs.readFileSync(file, 'utf8'))).diagnostics;
  assert.equal(note.code, 'search-candidate');
  assert.match(note.message, /candidate 3 .*: kestrum reads it unless candidate 1 \(beside the program\) loads/);
  assert.match(note.message, /is not known: name the program in the editor's initialization options, as \{"program": "\/usr\/bin\/kestrum"\}/);
  assert.equal(await server.stop(), 0);
});

test('a byte-order mark that the editor hid is reported from the file on disk, on open and on save', async () => {
  const file = write(path.join(scratch, 'marked', 'config.json'), '\ufeff{"logLevel": "x"}\n');
  const uri = fileUri(file);
  const server = start();
  await server.initialize();
  // The editor shows, and sends, the text without the mark.
  const opened = (await server.open(uri, '{"logLevel": "x"}\n')).diagnostics;
  assert.deepEqual(opened.map((d) => d.code), ['byte-order-mark']);
  assert.deepEqual(opened[0].range, { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } });
  assert.match(opened[0].message, /the editor does not show the mark, but it is in the file on disk/);
  // Saved without it, the file is clean.
  fs.writeFileSync(file, '{"logLevel": "x"}\n');
  server.published().length = 0;
  await server.connection.sendNotification(rpc.DidSaveTextDocumentNotification.type, { textDocument: { uri } });
  assert.deepEqual((await server.diagnostics(uri, 1)).diagnostics, []);
  // A mark the editor does show is the engine's own finding, once.
  const shown = (await server.open(uri, '\ufeff{"logLevel": "x"}\n', 3)).diagnostics;
  assert.deepEqual(shown.map((d) => d.code), ['byte-order-mark']);
  assert.doesNotMatch(shown[0].message, /on disk/);
  assert.equal(await server.stop(), 0);
});

test('pull diagnostics beside push; the program named later in the settings; watched files', async () => {
  const home = path.join(scratch, 'home-pull');
  const bin = path.join(scratch, 'bin-pull');
  const third = write(path.join(home, '.config', 'kestrum', 'config.json'), '{"logLevel": "home",}\n');
  fs.mkdirSync(bin, { recursive: true });
  fs.copyFileSync(program, path.join(bin, 'kestrum'));
  const first = write(path.join(bin, 'config.json'), '{"logLevel": "bin"}\n');
  const server = start({ env: { HOME: home, LOCALAPPDATA: '' } });
  const init = await server.initialize();
  assert.deepEqual(init.capabilities.diagnosticProvider, { interFileDependencies: true, workspaceDiagnostics: false });
  const uri = fileUri(third);
  const pushed = await server.open(uri, fs.readFileSync(third, 'utf8'));
  const pull = () => server.connection.sendRequest(rpc.DocumentDiagnosticRequest.type, { textDocument: { uri } });
  const pulled = await pull();
  assert.equal(pulled.kind, 'full');
  assert.deepEqual(pulled.items, pushed.diagnostics);
  assert.deepEqual(pushed.diagnostics.map((d) => d.code), ['trailing-comma', 'search-candidate']);
  assert.deepEqual((await server.connection.sendRequest(rpc.DocumentDiagnosticRequest.type,
    { textDocument: { uri: 'untitled:never-opened' } })).items, []);

  // Named in the settings, the program's candidate 1 loads first.
  server.published().length = 0;
  await server.connection.sendNotification(rpc.DidChangeConfigurationNotification.type,
    { settings: { kestrum: { program: path.join(bin, 'kestrum') } } });
  const named = await server.diagnostics(uri, 1);
  assert.equal(named.diagnostics[1].code, 'shadowed-candidate');
  assert.ok(named.diagnostics[1].message.includes(first), named.diagnostics[1].message);
  assert.equal((await pull()).items[1].code, 'shadowed-candidate');

  // Candidate 1 broken on disk and said to have changed: this file is read again.
  fs.writeFileSync(first, '{"logLevel": 1}');
  server.published().length = 0;
  await server.connection.sendNotification(rpc.DidChangeWatchedFilesNotification.type,
    { changes: [{ uri: fileUri(first), type: rpc.FileChangeType.Changed }] });
  assert.equal((await server.diagnostics(uri, 1)).diagnostics[1].code, 'search-candidate');
  assert.equal(await server.stop(), 0);
});

test('bytes after a message that start no other do not hold up its answer or its diagnostics', async () => {
  const server = startRaw();
  const uri = 'untitled:stray';
  server.child.stdin.write(`Content-Length: 2\r\n\r\n{}\r\n`);
  server.write(notify('textDocument/didOpen', { textDocument: { uri, languageId: 'json', version: 1, text: '{,}' } }));
  server.child.stdin.write('\r\n');
  const published = await server.next((m) => m.method === 'textDocument/publishDiagnostics', 'the diagnostics');
  assert.equal(published.params.uri, uri);
  server.write(request(5, 'textDocument/hover', { textDocument: { uri }, position: { line: 0, character: 0 } }));
  server.child.stdin.write('\n');
  assert.ok('result' in await server.answer(5));
  server.write(request(6, 'shutdown', null), notify('exit', null));
  assert.equal(await withTimeout(server.exited, 'exit'), 0);
});

test('formatting gives the bytes of kestrum-config format, a range only its own edits, and a file that does not load none', async () => {
  for (const encodings of [undefined, ['utf-8']]) {
    const server = start({ encodings });
    const caps = await server.initialize();
    assert.equal(caps.capabilities.documentFormattingProvider, true);
    assert.equal(caps.capabilities.documentRangeFormattingProvider, true);
    const text = '{\r\n\t"logLevel":"débug 😀",  "latexEngine" :\t"x",\r\n"webserverSecure":true}\r\n';
    const file = path.join(scratch, 'format.json');
    write(file, text);
    const uri = fileUri(file);
    const client = TextDocument.create(uri, 'json', 1, text);
    await server.open(uri, text);
    const options = { tabSize: 8, insertSpaces: true };
    const edits = await server.connection.sendRequest(rpc.DocumentFormattingRequest.type,
      { textDocument: { uri }, options });
    const copy = path.join(scratch, 'formatted.json');
    write(copy, text);
    execFileSync(tool, ['format', copy]);
    const formatted = fs.readFileSync(copy, 'utf8');
    assert.notEqual(formatted, text);
    // Positions in UTF-8 are bytes; Microsoft's TextDocument counts UTF-16 units.
    const applied = encodings ? null : TextDocument.applyEdits(client, edits);
    if (applied !== null) assert.equal(applied, formatted);
    assert.ok(edits.length > 0);
    // The second line's edits alone, for a range over it.
    const line = { start: { line: 1, character: 0 }, end: { line: 2, character: 0 } };
    const ranged = await server.connection.sendRequest(rpc.DocumentRangeFormattingRequest.type,
      { textDocument: { uri }, range: line, options });
    assert.ok(ranged.length > 0 && ranged.length < edits.length);
    for (const e of ranged) assert.equal(e.range.start.line, 1);
    await server.open(uri, '{"logLevel": "x",}', 2);
    assert.deepEqual(await server.connection.sendRequest(rpc.DocumentFormattingRequest.type,
      { textDocument: { uri }, options }), []);
    assert.equal(await server.stop(), 0);
  }
});
