// The opener link script, run against a stand-in window: which clicks become open_url calls.
// Usage: node scope_opener_link_test.js <path of opener_link.js>
'use strict';
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');

const source = fs.readFileSync(process.argv[2], 'utf8');

function load() {
  const listeners = [];
  const calls = [];
  const window = {
    addEventListener(type, listener, options) {
      listeners.push({ type, listener, capture: options === true || !!(options && options.capture) });
    },
  };
  const context = vm.createContext({ window, URL, Promise });
  const install = vm.runInContext(source, context);
  let invokeBehaviour = () => Promise.resolve(null);
  install((key, args) => {
    calls.push({ key, args });
    return invokeBehaviour();
  });
  return {
    listeners,
    calls,
    setInvoke(f) { invokeBehaviour = f; },
  };
}

function anchor(href, target, nodeName) {
  return { nodeName: nodeName || 'A', href, target: target || '' };
}

function click(page, path, extra) {
  const event = Object.assign({
    defaultPrevented: false, button: 0, metaKey: false, altKey: false, ctrlKey: false,
    shiftKey: false, composedPath: () => path,
    preventDefault() { this.defaultPrevented = true; this.prevented = true; },
  }, extra || {});
  for (const { type, listener } of page.listeners) {
    if (type === 'click') listener.call(null, event);
  }
  return event;
}

const span = { nodeName: 'SPAN' };
const cases = [
  { name: '_blank https link', path: [span, anchor('https://example.org/a', '_blank')],
    opened: 'https://example.org/a' },
  { name: '_blank http link', path: [anchor('http://example.org/', '_blank')], opened: 'http://example.org/' },
  { name: '_blank mailto link', path: [anchor('mailto:a@example.org', '_blank')], opened: 'mailto:a@example.org' },
  { name: '_blank tel link', path: [anchor('tel:+331', '_blank')], opened: 'tel:+331' },
  { name: 'ctrl on a plain link', path: [anchor('https://example.org/')], extra: { ctrlKey: true },
    opened: 'https://example.org/' },
  { name: 'shift on a plain link', path: [anchor('https://example.org/')], extra: { shiftKey: true },
    opened: 'https://example.org/' },
  { name: 'lower-case node name', path: [anchor('https://example.org/', '_blank', 'a')],
    opened: 'https://example.org/' },
  { name: 'href made absolute by the parser', path: [anchor('https://EXAMPLE.org', '_blank')],
    opened: 'https://example.org/' },
  { name: 'plain click', path: [anchor('https://example.org/')] },
  { name: 'meta held', path: [anchor('https://example.org/', '_blank')], extra: { metaKey: true } },
  { name: 'alt held', path: [anchor('https://example.org/', '_blank')], extra: { altKey: true } },
  { name: 'middle button', path: [anchor('https://example.org/', '_blank')], extra: { button: 1 } },
  { name: 'already cancelled', path: [anchor('https://example.org/', '_blank')],
    extra: { defaultPrevented: true } },
  { name: 'ftp link', path: [anchor('ftp://example.org/', '_blank')] },
  { name: 'file link', path: [anchor('file:///etc/passwd', '_blank')] },
  { name: 'no anchor', path: [span, { nodeName: 'DIV' }] },
  { name: 'empty href', path: [anchor('', '_blank')] },
  { name: 'href that does not parse', path: [anchor('not a url', '_blank')] },
  { name: 'other target', path: [anchor('https://example.org/', 'frame')] },
  { name: 'innermost of nested anchors',
    path: [anchor('https://inner.example/', '_blank'), anchor('https://outer.example/', '_blank')],
    opened: 'https://inner.example/' },
  { name: 'innermost anchor without href',
    path: [anchor('', '_blank'), anchor('https://outer.example/', '_blank')] },
];

let failures = 0;
for (const c of cases) {
  const page = load();
  try {
    assert.strictEqual(page.listeners.length, 1);
    assert.strictEqual(page.listeners[0].capture, false, 'listens in the bubbling phase');
    const event = click(page, c.path, c.extra);
    if (c.opened) {
      // The arguments come from the script's own realm: compare their JSON form.
      assert.strictEqual(JSON.stringify(page.calls),
        JSON.stringify([{ key: 'plugin:opener|open_url', args: { url: c.opened } }]));
      assert.strictEqual(event.prevented, true);
    } else {
      assert.strictEqual(page.calls.length, 0);
      assert.notStrictEqual(event.prevented, true);
    }
  } catch (error) {
    failures++;
    console.error(`FAILED ${c.name}: ${error.message}`);
  }
}

// Refusals and failures to call are swallowed: nothing escapes the click handler.
for (const behaviour of [() => Promise.reject('Not allowed to open url x'), () => { throw new Error('no channel'); }]) {
  const page = load();
  page.setInvoke(behaviour);
  try {
    const event = click(page, [anchor('https://example.org/', '_blank')]);
    assert.strictEqual(event.prevented, true);
  } catch (error) {
    failures++;
    console.error(`FAILED swallowing: ${error.message}`);
  }
}
process.on('unhandledRejection', (reason) => {
  console.error(`FAILED unhandled rejection: ${reason}`);
  process.exitCode = 1;
});

setImmediate(() => {
  console.log(`${cases.length + 2 - failures} passed, ${failures} failed`);
  if (failures) process.exitCode = 1;
});
