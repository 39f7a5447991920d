// The notification page script, run against a stand-in window whose internal object records
// each invoke and lets the test settle it: the permission's life, its read-only property,
// requestPermission, and the notifications that `new Notification` sends.
// Usage: node notification_script_test.js <notification.js as the build filled it in>
'use strict';
const { afterEach, beforeEach, test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const { recordingWindow } = require(path.join(__dirname, 'recording_window.js'));

const source = fs.readFileSync(process.argv[2], 'utf8');

// A page with the shell's internal object (unless `internals` is false). Every invoke is kept
// with the functions that settle its promise.
function load(options = {}) {
  const { window, calls } = recordingWindow(options);
  const native = function Notification() {};
  window.Notification = native;
  vm.runInContext(source, vm.createContext({ window, Object, Promise, Error }));
  return { window, calls, native, named: (command) => calls.filter((c) => c.command === command) };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

// Every test ends with no unhandled rejection, counted from its own start.
let unhandled = [];
process.on('unhandledRejection', (reason) => unhandled.push(reason));
beforeEach(() => { unhandled = []; });
afterEach(async () => {
  await tick();
  assert.deepStrictEqual(unhandled, [], 'no unhandled rejection');
});

test('the permission reads "default", then the load-time answer', async () => {
  const cases = [
    { answer: true, permission: 'granted' },
    { answer: false, permission: 'denied' },
    { answer: null, permission: 'default' },
  ];
  for (const { answer, permission } of cases) {
    const page = load();
    assert.strictEqual(page.window.Notification.permission, 'default');
    const asked = page.named('plugin:notification|is_permission_granted');
    assert.strictEqual(asked.length, 1, 'asked once, at load');
    assert.strictEqual(asked[0].args, undefined);
    asked[0].resolve(answer);
    await tick();
    assert.strictEqual(page.window.Notification.permission, permission, String(answer));
  }
  // A refused question leaves it at "default", and nothing escapes as an unhandled rejection.
  const page = load();
  page.calls[0].reject('Command plugin:notification|is_permission_granted not allowed by ACL');
  await tick();
  assert.strictEqual(page.window.Notification.permission, 'default');
});

test('the permission is an enumerable getter that pages cannot assign', async () => {
  const page = load();
  const Notification = page.window.Notification;
  assert.notStrictEqual(Notification, page.native, 'window.Notification is replaced');
  const descriptor = Object.getOwnPropertyDescriptor(Notification, 'permission');
  assert.strictEqual(descriptor.enumerable, true);
  assert.strictEqual(typeof descriptor.get, 'function');
  assert.ok(Object.keys(Notification).includes('permission'));
  assert.throws(() => { Notification.permission = 'granted'; },
                (e) => e instanceof Error && e.message === 'Readonly property');
  assert.throws(() => { Notification.permission = 'denied'; }, /Readonly property/);
  // Defining it anew is refused too; the value still follows the plug-in's answers.
  assert.throws(() => Object.defineProperty(Notification, 'permission', { value: 'granted' }));
  page.calls[0].resolve(true);
  await tick();
  assert.strictEqual(Notification.permission, 'granted');
});

test('requestPermission stores the answer and resolves with it unchanged', async () => {
  const cases = [
    { answer: 'granted', permission: 'granted' },
    { answer: 'denied', permission: 'denied' },
    { answer: 'prompt', permission: 'default' },
    { answer: 'prompt-with-rationale', permission: 'default' },
  ];
  for (const { answer, permission } of cases) {
    const page = load();
    page.calls[0].resolve(true);
    await tick();
    const asking = page.window.Notification.requestPermission();
    assert.ok(asking instanceof Promise || typeof asking.then === 'function');
    const request = page.named('plugin:notification|request_permission');
    assert.strictEqual(request.length, 1);
    assert.strictEqual(request[0].args, undefined);
    request[0].resolve(answer);
    assert.strictEqual(await asking, answer);
    assert.strictEqual(page.window.Notification.permission, permission, answer);
  }
  // A refusal rejects with the plug-in's text and leaves the permission as it was.
  const page = load();
  const asking = page.window.Notification.requestPermission();
  page.named('plugin:notification|request_permission')[0].reject('refused');
  await assert.rejects(asking, (e) => e === 'refused');
  assert.strictEqual(page.window.Notification.permission, 'default');
});

test('new Notification sends the frozen options with the title, without waiting', async () => {
  const page = load();
  const options = { body: 'b', tag: 'x' };
  const shown = new page.window.Notification('t', options);
  assert.ok(shown instanceof page.window.Notification);
  const sent = page.named('plugin:notification|notify');
  assert.strictEqual(sent.length, 1);
  assert.strictEqual(sent[0].args.options, options, "the caller's own object");
  assert.deepStrictEqual({ ...options }, { body: 'b', tag: 'x', title: 't' });
  assert.ok(Object.isFrozen(options));
  assert.throws(() => { options.body = 'changed'; }, TypeError);

  // Without options, or with null: a new object holding only the title.
  page.window.Notification('alone');
  page.window.Notification('nulled', null);
  const more = page.named('plugin:notification|notify').slice(1).map((c) => c.args.options);
  assert.deepStrictEqual(more.map((o) => ({ ...o })), [{ title: 'alone' }, { title: 'nulled' }]);
  assert.ok(more.every(Object.isFrozen));

  // A failed notification is not the page's business: no unhandled rejection.
  for (const call of page.named('plugin:notification|notify')) call.reject('no session bus');
  await tick();
});

test('a page without the internal object is left as it is', () => {
  const page = load({ internals: false });
  assert.strictEqual(page.window.Notification, page.native);
  assert.strictEqual(page.calls.length, 0);
});

