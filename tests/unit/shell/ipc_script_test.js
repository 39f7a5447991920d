// The shell's IPC page script, run against a stand-in window: the requests that invoke sends,
// how answers settle the promise, dropped calls, and the event helpers.
// Usage: node ipc_script_test.js <path of ipc.js>
'use strict';
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');

const KEY = 'a1B2c3D4e5F6g7H8i9J0';
const source = fs.readFileSync(process.argv[2], 'utf8')
  .replace('__VOSTREL_INVOKE_KEY__', JSON.stringify(KEY));

function load() {
  const requests = [];
  let answer = () => Promise.resolve({ json: () => Promise.resolve({ ok: true, value: null }) });
  const window = {
    fetch(url, init) {
      requests.push({ url, init });
      return answer(url, init);
    },
  };
  const context = vm.createContext({
    window, JSON, Promise, Map, Object, String, ArrayBuffer, Uint8Array, encodeURIComponent,
  });
  vm.runInContext(source, context);
  return {
    window,
    requests,
    answerWith(f) { answer = f; },
    internals: window.__VOSTREL_INTERNALS__,
  };
}

const json = (value) => Promise.resolve({ json: () => Promise.resolve(value) });
const tick = () => new Promise((resolve) => setImmediate(resolve));
const tests = [];
const test = (name, body) => tests.push({ name, body });

test('the internal object is fixed on the window', () => {
  const page = load();
  assert.strictEqual(typeof page.internals, 'object');
  assert.strictEqual(typeof page.internals.invoke, 'function');
  assert.strictEqual(typeof page.internals.events.listen, 'function');
  assert.ok(Object.isFrozen(page.internals));
  const descriptor = Object.getOwnPropertyDescriptor(page.window, '__VOSTREL_INTERNALS__');
  assert.strictEqual(descriptor.writable, false);
  assert.strictEqual(descriptor.configurable, false);
});

test('invoke posts the command, its arguments and the invoke key', async () => {
  const page = load();
  await page.internals.invoke('plugin:opener|open_url', { url: 'https://example.com/?a=1' });
  await page.internals.invoke('updater_get_status');
  assert.strictEqual(page.requests.length, 2);
  const [first, second] = page.requests;
  assert.strictEqual(first.url, 'vostrel-ipc://localhost/plugin%3Aopener%7Copen_url');
  assert.strictEqual(first.init.method, 'POST');
  assert.strictEqual(first.init.headers['Content-Type'], 'application/json');
  assert.strictEqual(first.init.headers['Vostrel-Invoke-Key'], KEY);
  assert.strictEqual(first.init.body, '{"args":{"url":"https://example.com/?a=1"}}');
  assert.strictEqual(second.url, 'vostrel-ipc://localhost/updater_get_status');
  assert.strictEqual(second.init.body, '{"args":{}}');
});

test('bytes travel as a raw payload', async () => {
  const page = load();
  const bytes = new Uint8Array([1, 2, 3]);
  await page.internals.invoke('x', bytes);
  assert.strictEqual(page.requests[0].init.headers['Content-Type'], 'application/octet-stream');
  assert.strictEqual(page.requests[0].init.body, bytes);
});

test('answers resolve or reject with the value as sent', async () => {
  const page = load();
  page.answerWith(() => json({ ok: true, value: { phase: 'idle' } }));
  assert.deepStrictEqual(await page.internals.invoke('a'), { phase: 'idle' });
  page.answerWith(() => json({ ok: false, error: 'Command a not allowed by ACL' }));
  await assert.rejects(page.internals.invoke('a'), (e) => e === 'Command a not allowed by ACL');
});

test('a dropped call leaves the promise pending', async () => {
  const page = load();
  page.answerWith(() => Promise.reject(new TypeError('Load failed')));
  let settled = false;
  page.internals.invoke('a').then(() => { settled = true; }, () => { settled = true; });
  for (let i = 0; i < 5; i++) await tick();
  assert.strictEqual(settled, false);
});

test('a page that replaces fetch later does not see the calls', async () => {
  const page = load();
  let seen = 0;
  page.window.fetch = () => { seen++; return json({ ok: true, value: 1 }); };
  await page.internals.invoke('a');
  assert.strictEqual(seen, 0);
  assert.strictEqual(page.requests.length, 1);
});

test('listen subscribes, dispatches to the handler and unsubscribes', async () => {
  const page = load();
  page.answerWith((url) => json({ ok: true, value: url.endsWith('listen') ? 9 : null }));
  const heard = [];
  const unlisten = await page.internals.events.listen('vostrel-desktop-update',
                                                      (event) => heard.push(event.payload));
  assert.strictEqual(page.requests[0].url, 'vostrel-ipc://localhost/plugin%3Aevent%7Clisten');
  const args = JSON.parse(page.requests[0].init.body).args;
  assert.deepStrictEqual(args, { event: 'vostrel-desktop-update', target: { kind: 'Any' },
                                 handler: args.handler });
  page.internals.dispatchEvent(args.handler, { event: 'vostrel-desktop-update', id: 9,
                                               payload: { phase: 'checking' } });
  assert.deepStrictEqual(heard, [{ phase: 'checking' }]);
  await unlisten();
  assert.strictEqual(page.requests[1].url, 'vostrel-ipc://localhost/plugin%3Aevent%7Cunlisten');
  assert.deepStrictEqual(JSON.parse(page.requests[1].init.body).args,
                         { event: 'vostrel-desktop-update', eventId: 9 });
  page.internals.dispatchEvent(args.handler, { payload: 'late' });
  assert.strictEqual(heard.length, 1);
});

test('a refused listen keeps no handler', async () => {
  const page = load();
  page.answerWith(() => json({ ok: false, error: 'Command plugin:event|listen not allowed by ACL' }));
  let called = false;
  await assert.rejects(page.internals.events.listen('e', () => { called = true; }));
  page.internals.dispatchEvent(1, { payload: null });
  assert.strictEqual(called, false);
});

(async () => {
  let failed = 0;
  for (const { name, body } of tests) {
    try {
      await body();
      console.log(`ok - ${name}`);
    } catch (error) {
      failed++;
      console.log(`not ok - ${name}\n${error.stack}`);
    }
  }
  process.exit(failed === 0 ? 0 : 1);
})();
