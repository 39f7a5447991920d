// The shell's internal object script, run against a stand-in window and a stand-in for the
// engine's native send: what invoke sends, how answers settle the promise, dropped calls, and
// the event helpers.
// Usage: node ipc_script_test.js <ipc.js as the build filled it in>
'use strict';
const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');

const source = fs.readFileSync(process.argv[2], 'utf8');

// The engine's side: records each call; `answer` decides how it is settled (or not).
// The window's own listeners and the engine's `shown` are recorded too.
function load() {
  const calls = [];
  const shown = [];
  const listeners = [];
  const reported = [];
  let answer = (call) => call.resolve(null);
  const window = {
    addEventListener(type, listener, capture) { listeners.push({ type, listener, capture }); },
  };
  const context = vm.createContext({
    window, JSON, Promise, Map, Object, String, ArrayBuffer, Uint8Array,
    queueMicrotask: (job) => { try { job(); } catch (error) { reported.push(error); } },
  });
  const factory = vm.runInContext(source, context);
  assert.strictEqual(typeof factory, 'function', 'the script is a function expression');
  const deliver = factory((command, payload, resolve, reject) => {
    const call = { command, payload, resolve, reject };
    calls.push(call);
    answer(call);
  }, (deliverFunction) => shown.push(deliverFunction));
  return {
    window,
    calls,
    shown,
    reported,
    factory,
    deliver,
    answerWith(f) { answer = f; },
    // What the engine does when the document is shown again (persisted) or first (not); a
    // page's own dispatch is not trusted.
    pageshow(persisted, isTrusted = true) {
      for (const { type, listener } of listeners) {
        if (type === 'pageshow') listener({ persisted, isTrusted });
      }
    },
    internals: window.__VOSTREL_INTERNALS__,
  };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

test('the internal object is fixed on the window, once', () => {
  const page = load();
  assert.strictEqual(typeof page.internals, 'object');
  assert.strictEqual(typeof page.internals.invoke, 'function');
  assert.strictEqual(typeof page.internals.events.listen, 'function');
  assert.ok(Object.isFrozen(page.internals));
  const descriptor = Object.getOwnPropertyDescriptor(page.window, '__VOSTREL_INTERNALS__');
  assert.strictEqual(descriptor.writable, false);
  assert.strictEqual(descriptor.configurable, false);
  assert.strictEqual(descriptor.enumerable, false);
  // A second install in the same document keeps the first object.
  page.factory(() => { throw new Error('the second send is never used'); });
  assert.strictEqual(page.window.__VOSTREL_INTERNALS__, page.internals);
});

test('invoke sends the command and its arguments as JSON text', async () => {
  const page = load();
  await page.internals.invoke('plugin:opener|open_url', { url: 'https://example.com/?a=1' });
  await page.internals.invoke('updater_get_status');
  await page.internals.invoke(42, null);
  const sent = page.calls.map(({ command, payload }) => [command, payload]);
  assert.deepStrictEqual(sent, [
    ['plugin:opener|open_url', '{"url":"https://example.com/?a=1"}'],
    ['updater_get_status', '{}'],
    ['42', 'null'],
  ]);
});

test('arguments that JSON cannot write', async () => {
  const page = load();
  await page.internals.invoke('a', () => 1);  // a function: no JSON text at all
  assert.strictEqual(page.calls[0].payload, 'null');
  const cyclic = {};
  cyclic.self = cyclic;
  await assert.rejects(page.internals.invoke('a', cyclic), (e) => typeof e === 'string');
  await assert.rejects(page.internals.invoke('a', { n: 1n }), (e) => typeof e === 'string');
  assert.strictEqual(page.calls.length, 1, 'nothing is sent for them');
});

test('bytes travel as a raw payload, only the viewed bytes', async () => {
  const page = load();
  const buffer = new Uint8Array([9, 1, 2, 3, 9]).buffer;
  await page.internals.invoke('x', new Uint8Array(buffer, 1, 3));
  await page.internals.invoke('x', buffer);
  await page.internals.invoke('x', new DataView(buffer, 4, 1));
  const [view, whole, dataView] = page.calls.map((call) => call.payload);
  assert.ok(view instanceof Uint8Array);
  assert.deepStrictEqual(Array.from(view), [1, 2, 3]);
  assert.deepStrictEqual(Array.from(whole), [9, 1, 2, 3, 9]);
  assert.deepStrictEqual(Array.from(dataView), [9]);
});

test('answers resolve or reject with the value as sent', async () => {
  const page = load();
  page.answerWith((call) => call.resolve({ phase: 'idle' }));
  assert.deepStrictEqual(await page.internals.invoke('a'), { phase: 'idle' });
  page.answerWith((call) => call.reject('Command a not allowed by ACL'));
  await assert.rejects(page.internals.invoke('a'), (e) => e === 'Command a not allowed by ACL');
});

test('a dropped call leaves the promise pending', async () => {
  const page = load();
  page.answerWith(() => {});
  let settled = false;
  page.internals.invoke('a').then(() => { settled = true; }, () => { settled = true; });
  for (let i = 0; i < 5; i++) await tick();
  assert.strictEqual(settled, false);
});

test('builtins replaced by the page later do not change the calls', async () => {
  const page = load();
  const realStringify = JSON.stringify;
  JSON.stringify = () => '"tampered"';
  try {
    await page.internals.invoke('a', { b: 1 });
  } finally {
    JSON.stringify = realStringify;
  }
  assert.strictEqual(page.calls[0].payload, '{"b":1}');
});

test('listen subscribes, dispatches to the handler and unsubscribes', async () => {
  const page = load();
  page.answerWith((call) => call.resolve(call.command.endsWith('|listen') ? 9 : null));
  const heard = [];
  const unlisten = await page.internals.events.listen('vostrel-desktop-update',
                                                      (event) => heard.push(event.payload));
  assert.strictEqual(page.calls[0].command, 'plugin:event|listen');
  const args = JSON.parse(page.calls[0].payload);
  assert.deepStrictEqual(args, { event: 'vostrel-desktop-update', target: { kind: 'Any' },
                                 handler: args.handler });
  page.internals.dispatchEvent(args.handler, { event: 'vostrel-desktop-update', id: 9,
                                               payload: { phase: 'checking' } });
  assert.deepStrictEqual(heard, [{ phase: 'checking' }]);
  await unlisten();
  assert.strictEqual(page.calls[1].command, 'plugin:event|unlisten');
  assert.deepStrictEqual(JSON.parse(page.calls[1].payload),
                         { event: 'vostrel-desktop-update', eventId: 9 });
  page.internals.dispatchEvent(args.handler, { payload: 'late' });
  assert.strictEqual(heard.length, 1);
});

test('a refused listen keeps no handler', async () => {
  const page = load();
  page.answerWith((call) => call.reject('Command plugin:event|listen not allowed by ACL'));
  let called = false;
  await assert.rejects(page.internals.events.listen('e', () => { called = true; }));
  page.internals.dispatchEvent(1, { payload: null });
  assert.strictEqual(called, false);
});

test('a dispatch meant for the document before reaches no handler of the next one', async () => {
  // Each load is a new document of the same view; its first listener is numbered anew.
  const before = load();
  const after = load();
  const heard = [];
  await before.internals.events.listen('ping', () => heard.push('before'));
  await after.internals.events.listen('other', (event) => heard.push(event.event));
  const first = JSON.parse(before.calls[0].payload).handler;
  const next = JSON.parse(after.calls[0].payload).handler;
  assert.ok(Number.isSafeInteger(first) && first > 0, String(first));
  assert.ok(Number.isSafeInteger(next) && next > 0, String(next));
  assert.notStrictEqual(first, next);
  after.internals.dispatchEvent(first, { event: 'ping', id: 1, payload: 'for the one before' });
  assert.deepStrictEqual(heard, []);
  after.internals.dispatchEvent(next, { event: 'other', id: 2, payload: null });
  assert.deepStrictEqual(heard, ['other']);
});

test('one delivery reaches every listed handler with one payload, past a throwing one', async () => {
  const page = load();
  let next = 20;
  page.answerWith((call) => call.resolve(call.command.endsWith('|listen') ? next++ : null));
  const heard = [];
  await page.internals.events.listen('e', (event) => heard.push(['first', event]));
  await page.internals.events.listen('e', () => { throw new Error('the page\'s own fault'); });
  await page.internals.events.listen('e', (event) => heard.push(['third', event]));
  const [first, second, third] = page.calls.map((call) => JSON.parse(call.payload).handler);
  assert.strictEqual(typeof page.deliver, 'function', 'the script answers its deliver');
  const payload = { big: 'x'.repeat(64) };
  page.deliver([[first, 20], [second, 21], [third, 22], [12345, 99]], 'e', payload);
  assert.deepStrictEqual(heard.map(([who, event]) => [who, event.event, event.id]),
                         [['first', 'e', 20], ['third', 'e', 22]]);
  assert.strictEqual(heard[0][1].payload, payload, 'the payload is not copied per handler');
  assert.strictEqual(heard[1][1].payload, payload);
  assert.strictEqual(page.reported.length, 1, 'the exception is reported, not swallowed');
  assert.strictEqual(page.reported[0].message, "the page's own fault");
  page.deliver([], 'e', null);
  assert.strictEqual(heard.length, 2);
});

test('shown again from the cache, the document subscribes its listeners anew', async () => {
  const page = load();
  let next = 40;
  page.answerWith((call) => call.resolve(call.command.endsWith('|listen') ? next++ : null));
  const heard = [];
  const unlistenA = await page.internals.events.listen('a', (event) => heard.push(event.id));
  await page.internals.events.listen('b', (event) => heard.push(event.id));
  const [a, b] = page.calls.map((call) => JSON.parse(call.payload).handler);

  page.pageshow(false);  // a first showing is not a restore
  page.pageshow(true, false);  // nor is one the page dispatched itself
  assert.strictEqual(page.shown.length, 0);
  assert.strictEqual(page.calls.length, 2);

  page.pageshow(true);
  assert.deepStrictEqual(page.shown, [page.deliver], 'the engine gets the deliver back');
  for (let i = 0; i < 3; i++) await tick();
  const again = page.calls.slice(2).map((call) => [call.command, JSON.parse(call.payload)]);
  assert.deepStrictEqual(again, [
    ['plugin:event|listen', { event: 'a', target: { kind: 'Any' }, handler: a }],
    ['plugin:event|listen', { event: 'b', target: { kind: 'Any' }, handler: b }],
  ]);
  page.deliver([[a, 42], [b, 43]], 'a', null);
  assert.deepStrictEqual(heard, [42, 43]);
  // Unsubscribing names the listener the application knows now.
  await unlistenA();
  assert.deepStrictEqual(JSON.parse(page.calls[4].payload), { event: 'a', eventId: 42 });
  page.pageshow(true);
  for (let i = 0; i < 3; i++) await tick();
  assert.deepStrictEqual(page.calls.slice(5).map((call) => JSON.parse(call.payload).handler), [b]);
});

