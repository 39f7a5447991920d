// The dialog page script, run against a stand-in window whose internal object records each
// invoke and lets the test settle it: alert sends the message and returns at once, confirm
// settles with its call's outcome, and a page without the internal object keeps its own.
// Usage: node dialog_script_test.js <dialog.js as the build filled it in>
'use strict';
const { test } = require('node:test');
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
  const nativeAlert = function alert() {};
  const nativeConfirm = function confirm() { return true; };
  window.alert = nativeAlert;
  window.confirm = nativeConfirm;
  vm.runInContext(source, vm.createContext({ window, Object, Promise, String, Symbol }));
  return { window, calls, nativeAlert, nativeConfirm };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

test('alert sends the text form of its message and returns at once', async () => {
  const page = load();
  const cases = [
    { args: ['Bonjour'], message: 'Bonjour' },
    { args: [42], message: '42' },
    { args: [null], message: 'null' },
    { args: [undefined], message: 'undefined' },
    { args: [{ toString() { return 'objet'; } }], message: 'objet' },
    { args: [Symbol('s')], message: 'Symbol(s)' },
    { args: [['a', 'b']], message: 'a,b' },
    { args: [], message: '' },
    { args: ['first', 'second'], message: 'first' },
  ];
  for (const { args, message } of cases) {
    const before = page.calls.length;
    assert.strictEqual(page.window.alert(...args), undefined, 'nothing to wait for');
    assert.strictEqual(page.calls.length, before + 1, message);
    const sent = page.calls[before];
    assert.strictEqual(sent.command, 'plugin:dialog|message');
    assert.deepStrictEqual(Object.keys(sent.args), ['message']);
    assert.strictEqual(sent.args.message, message);
  }
  // A refused or failed call does not escape as an unhandled rejection.
  page.calls[0].reject('Command plugin:dialog|message not allowed by ACL');
  page.calls[1].resolve(null);
  await tick();
});

test('confirm is asynchronous and settles with its call', async () => {
  const page = load();
  const refused = 'Command plugin:dialog|confirm not allowed by ACL';
  const cases = [
    { args: ['Supprimer ?'], message: 'Supprimer ?', settle: (c) => c.resolve(true),
      outcome: { ok: true, value: true } },
    { args: [7], message: '7', settle: (c) => c.resolve(false), outcome: { ok: true, value: false } },
    { args: [], message: '', settle: (c) => c.reject(refused), outcome: { ok: false, error: refused } },
  ];
  for (const { args, message, settle, outcome } of cases) {
    const before = page.calls.length;
    const answer = page.window.confirm(...args);
    // The page's own realm makes the promise: it is one by its brand, not by this realm's class.
    assert.strictEqual(Object.prototype.toString.call(answer), '[object Promise]',
                       'a promise, not a yes-or-no answer');
    assert.strictEqual(page.calls.length, before + 1);
    const sent = page.calls[before];
    assert.strictEqual(sent.command, 'plugin:dialog|confirm');
    assert.deepStrictEqual(Object.keys(sent.args), ['message']);
    assert.strictEqual(sent.args.message, message);
    let settled = false;
    answer.then(() => { settled = true; }, () => { settled = true; });
    await tick();
    assert.strictEqual(settled, false, 'pending until the call is answered');
    settle(sent);
    const got = await answer.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    assert.deepStrictEqual(got, outcome);
  }
  // A message whose text form throws rejects the promise; nothing is sent.
  const before = page.calls.length;
  const bad = { toString() { throw new Error('no text'); } };
  await assert.rejects(page.window.confirm(bad), (e) => e.message === 'no text');
  assert.strictEqual(page.calls.length, before);
});

test('the replacements are strict-mode functions of one parameter', () => {
  const page = load();
  for (const name of ['alert', 'confirm']) {
    const replaced = page.window[name];
    assert.notStrictEqual(replaced, name === 'alert' ? page.nativeAlert : page.nativeConfirm);
    assert.strictEqual(replaced.name, name);
    assert.strictEqual(replaced.length, 1);
    // Reading `caller` of a strict-mode function throws (the page realm's TypeError).
    assert.throws(() => replaced.caller, (e) => e.name === 'TypeError', name);
  }
});

test('a page without the internal object keeps its own dialogs', () => {
  const page = load({ internals: false });
  assert.strictEqual(page.window.alert, page.nativeAlert);
  assert.strictEqual(page.window.confirm, page.nativeConfirm);
  assert.strictEqual(page.calls.length, 0);
});

