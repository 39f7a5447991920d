// The main window's bridge script, run against a small stand-in for a document and its window:
// page markers, the rewriting of sign-in callback addresses in fetch, XMLHttpRequest and
// location calls, and the page API object with its installation retries.
// Usage: node bridge_test.js <configured bridge.js> <service origin> <loopback host> <bridge.js>
// The last file is the unconfigured source, filled in here once with a dotted host.
'use strict';
const {test} = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const vm = require('node:vm');

const [SCRIPT_PATH, APP_ORIGIN, HOST, TEMPLATE_PATH] = process.argv.slice(2);
const SCRIPT = fs.readFileSync(SCRIPT_PATH, 'utf8');
const API_MEMBERS = [
  'pickAdImage', 'openOAuthBrowser', 'showNativeNotification', 'getNativeNotificationPermission',
  'requestNativeNotificationPermission', 'openDesktopPermissionSettings', 'updaterGetStatus',
  'updaterCheck', 'updaterDownload', 'updaterInstallRelaunch', 'onUpdaterStateChange',
];
const READY = 'vostrel:desktop-bridge-ready';

// -- the stand-in ----------------------------------------------------------------------------
class Element {
  constructor(tag) {
    this.tagName = tag.toUpperCase();
    this.id = '';
    this.textContent = '';
    this.style = {};
    this.attributes = new Map();
    this.children = [];
  }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  appendChild(child) { this.children.push(child); return child; }
  *walk() {
    yield this;
    for (const child of this.children) yield* child.walk();
  }
}

class Document {
  constructor({readyState = 'loading', head = true} = {}) {
    this.readyState = readyState;
    this.documentElement = new Element('html');
    this.head = head ? this.documentElement.appendChild(new Element('head')) : null;
    this.listeners = [];
  }
  createElement(tag) { return new Element(tag); }
  getElementById(id) {
    if (!this.documentElement) return null;
    for (const node of this.documentElement.walk()) if (node.id === id) return node;
    return null;
  }
  addEventListener(type, listener) { this.listeners.push({type, listener}); }
  fire(type) {
    for (const entry of this.listeners) if (entry.type === type) entry.listener();
  }
}

class FakeXhr {
  open(...args) { this.opened = args; return 'opened'; }
  send(...args) { this.sent = args; return 'sent'; }
}

// A standard location: assign and replace are own, read-only members.
function standardLocation(href, navigations) {
  const location = {href};
  for (const name of ['assign', 'replace']) {
    Object.defineProperty(location, name, {
      value: function (url) { navigations.push({name, url, self: this}); return name; },
      writable: false, enumerable: true, configurable: false,
    });
  }
  return location;
}

// A web view that lets page scripts replace the location members.
function lenientLocation(href, navigations) {
  return {
    href,
    assign(url) { navigations.push({name: 'assign', url, self: this}); return 'assign'; },
    replace(url) { navigations.push({name: 'replace', url, self: this}); return 'replace'; },
  };
}

// A web view whose location has a read-only assign and a replaceable replace.
function mixedLocation(href, navigations) {
  const location = lenientLocation(href, navigations);
  const {assign} = location;
  Object.defineProperty(location, 'assign', {value: assign, writable: false});
  return location;
}

// Runs the script in a fresh document. `internals` is what the shell's page script left on the
// window (nothing when undefined); `setup(window)` may change the window before the script runs.
function load({internals, document = new Document(), locationKind = standardLocation,
               source = SCRIPT, setup} = {}) {
  const fetches = [];
  const navigations = [];
  const timers = [];
  const events = new EventTarget();
  const readyEvents = [];
  const window = {
    document,
    location: locationKind(APP_ORIGIN + '/fr/rooms', navigations),
    fetch(input, init) {
      fetches.push({self: this, input, init});
      return Promise.resolve('answer');
    },
    XMLHttpRequest: FakeXhr,
    URL, Request, CustomEvent,
    setInterval(callback, ms) {
      const timer = {callback, ms, cleared: false, ticks: 0};
      timers.push(timer);
      return timer;
    },
    clearInterval(timer) { timer.cleared = true; },
    addEventListener: events.addEventListener.bind(events),
    dispatchEvent: events.dispatchEvent.bind(events),
  };
  window.window = window;
  if (internals !== undefined) window.__VOSTREL_INTERNALS__ = internals;
  window.addEventListener(READY, (event) => readyEvents.push(event));
  if (setup) setup(window);
  const originals = {fetch: window.fetch, location: {...window.location}};
  const context = vm.createContext(window);
  let error = null;
  try {
    vm.runInContext(source, context);
  } catch (e) {
    error = e;
  }
  const page = {
    window, document, fetches, navigations, timers, readyEvents, originals, error,
    // Runs the retry timer's callback n times, as the engine would every 25 ms.
    tick(n = 1) {
      for (let i = 0; i < n; i++) {
        for (const timer of timers) {
          if (!timer.cleared) { timer.ticks++; timer.callback(); }
        }
      }
    },
  };
  return page;
}

// The shell's internal object with a recording invoke; each call answers a promise of its own.
function shellInternals(extra = {}) {
  const calls = [];
  return Object.assign({
    calls,
    invoke(...args) {
      const promise = Promise.resolve({answered: args[0]});
      calls.push({self: this, args, promise});
      return promise;
    },
  }, extra);
}

// Each XHR test gets a fresh prototype, since the script patches the class's prototype.
function freshXhr(window) {
  window.XMLHttpRequest = class extends FakeXhr {};
  window.XMLHttpRequest.prototype.open = FakeXhr.prototype.open;
  window.XMLHttpRequest.prototype.send = FakeXhr.prototype.send;
}

// What the text rewriting makes of `text`, seen through XMLHttpRequest.open.
function rewrittenByOpen(page, url) {
  const request = new page.window.XMLHttpRequest();
  request.open('GET', url);
  return request.opened[1];
}

const ENCODED_ORIGIN = encodeURIComponent(APP_ORIGIN);
// Objects that the script made belong to its own realm: compared as plain copies.
const plain = (value) => structuredClone(value);
const flush = () => new Promise((resolve) => setImmediate(resolve));

// -- page markers and the social sign-in block -----------------------------------------------
test('a document without the internal object is left as it is, and the API never comes', () => {
  const page = load({setup: freshXhr});
  const {window, document} = page;
  assert.strictEqual(page.error, null);
  assert.strictEqual(document.documentElement.attributes.size, 0);
  assert.ok(!('__VOSTREL_OAUTH_DESKTOP_CALLBACK_SUFFIX' in window));
  assert.deepStrictEqual(document.head.children, []);
  assert.deepStrictEqual(document.listeners, []);
  assert.strictEqual(window.fetch, page.originals.fetch);
  assert.strictEqual(window.XMLHttpRequest.prototype.open, FakeXhr.prototype.open);
  assert.strictEqual(window.XMLHttpRequest.prototype.send, FakeXhr.prototype.send);

  assert.strictEqual(page.timers.length, 1);
  assert.strictEqual(page.timers[0].ms, 25);
  page.tick(239);
  assert.strictEqual(page.timers[0].cleared, false, 'still trying before the 240th tick');
  page.tick();
  assert.strictEqual(page.timers[0].cleared, true, 'given up on the 240th tick');
  assert.strictEqual(page.timers[0].ticks, 240);
  assert.ok(!('__VOSTREL_DESKTOP__' in window));
  // An internal object that comes after that is never looked at again.
  window.__VOSTREL_INTERNALS__ = shellInternals();
  page.tick(5);
  assert.ok(!('__VOSTREL_DESKTOP__' in window));
  assert.deepStrictEqual(page.readyEvents, []);
});

test('markers and the style that hides the server-rendered sign-in block', async (t) => {
  const STYLE_TEXT = '#vostrel-social-auth-ssr{display:none!important}';
  const styles = (document) => [...document.documentElement.walk()].filter(
      (node) => node.id === 'vostrel-hide-ssr-oauth-style');

  await t.test('while loading, with a head: the style now, the block at DOMContentLoaded', () => {
    const page = load({internals: shellInternals()});
    const {document, window} = page;
    assert.strictEqual(window.__VOSTREL_OAUTH_DESKTOP_CALLBACK_SUFFIX, '/sso-callback');
    assert.strictEqual(document.documentElement.attributes.get('data-vostrel-desktop'), '');
    const last = document.head.children[document.head.children.length - 1];
    assert.strictEqual(last.tagName, 'STYLE');
    assert.strictEqual(last.id, 'vostrel-hide-ssr-oauth-style');
    assert.strictEqual(last.textContent, STYLE_TEXT);

    const block = document.documentElement.appendChild(new Element('nav'));
    block.id = 'vostrel-social-auth-ssr';
    document.fire('DOMContentLoaded');
    assert.strictEqual(block.style.display, 'none');
    assert.strictEqual(styles(document).length, 1, 'the style is added once');
  });

  await t.test('no head: the style goes to the root element', () => {
    const page = load({internals: shellInternals(), document: new Document({head: false})});
    const root = page.document.documentElement;
    assert.strictEqual(root.children[root.children.length - 1].id,
                       'vostrel-hide-ssr-oauth-style');
  });

  await t.test('a parsed document: the block is hidden at once, nothing waits', () => {
    const document = new Document({readyState: 'interactive'});
    const block = document.documentElement.appendChild(new Element('nav'));
    block.id = 'vostrel-social-auth-ssr';
    const kept = document.head.appendChild(new Element('style'));
    kept.id = 'vostrel-hide-ssr-oauth-style';
    load({internals: shellInternals(), document});
    assert.strictEqual(block.style.display, 'none');
    assert.deepStrictEqual(document.listeners, []);
    assert.deepStrictEqual(styles(document), [kept], 'an existing style element is kept alone');
  });
});

// -- address rewriting -----------------------------------------------------------------------
const TEXT_CASES = [
  ['callback with "en", "/desktop" and a query',
   `vostrel://${HOST}/en/sso-callback/desktop?code=1&state=2`,
   `${APP_ORIGIN}/en/sso-callback?code=1&state=2`],
  ['callback with "fr" and a fragment', `vostrel://${HOST}/fr/sso-callback#done`,
   `${APP_ORIGIN}/fr/sso-callback#done`],
  ['every occurrence, anywhere in the text, what follows kept',
   `a=vostrel://${HOST}/fr/sso-callback&b=vostrel://${HOST}/en/sso-callback/desktop/next`,
   `a=${APP_ORIGIN}/fr/sso-callback&b=${APP_ORIGIN}/en/sso-callback/next`],
  ['another language code', `vostrel://${HOST}/de/sso-callback/desktop`, null],
  ['the scheme in capitals', `VOSTREL://${HOST}/fr/sso-callback`, null],
  ['another host', 'vostrel://example.com/fr/sso-callback', null],
  ['the encoded origin in any case: only the origin changes',
   `u=VoStReL%3a%2f%2f${HOST.toUpperCase()}%2Ffr%2Fsso-callback%2Fdesktop`,
   `u=${ENCODED_ORIGIN}%2Ffr%2Fsso-callback%2Fdesktop`],
  ['the encoded origin needs no language code', `vostrel%3A%2F%2F${HOST}%2Fanything`,
   `${ENCODED_ORIGIN}%2Fanything`],
  ['an address of the service', `${APP_ORIGIN}/fr/sso-callback`, null],
  ['the empty text', '', null],
];

test('sign-in callback addresses in texts that the page sends', async (t) => {
  const page = load({internals: shellInternals(), setup: freshXhr});
  for (const [name, text, expected] of TEXT_CASES) {
    await t.test(name, () => {
      assert.strictEqual(rewrittenByOpen(page, text), expected === null ? text : expected);
    });
  }
  await t.test('values that are no text pass unchanged', () => {
    const address = new URL(`vostrel://${HOST}/fr/sso-callback`);
    assert.strictEqual(rewrittenByOpen(page, address), address);
    const request = new page.window.XMLHttpRequest();
    request.open('GET');
    assert.deepStrictEqual(request.opened, ['GET'], 'no address is added');
  });
});

test('a dotted loopback host is matched as written, dots included', () => {
  const dotted = '127.0.0.1';
  const source = fs.readFileSync(TEMPLATE_PATH, 'utf8')
                     .replace('@VOSTREL_SERVICE_ORIGIN@', APP_ORIGIN)
                     .replace('@VOSTREL_LOOPBACK_HOST@', dotted)
                     .replaceAll('@VOSTREL_INTERNALS_OBJECT@', '__VOSTREL_INTERNALS__');
  const page = load({internals: shellInternals(), setup: freshXhr, source});
  assert.strictEqual(rewrittenByOpen(page, 'vostrel://127.0.0.1/fr/sso-callback'),
                     `${APP_ORIGIN}/fr/sso-callback`);
  for (const near of ['vostrel://127a0b0c1/fr/sso-callback', 'vostrel%3A%2F%2F127x0x0x1']) {
    assert.strictEqual(rewrittenByOpen(page, near), near);
  }
});

test('fetch: bodies and addresses are rewritten, the page\'s own objects are not', async (t) => {
  const page = load({internals: shellInternals()});
  const {window, fetches} = page;
  const callback = `vostrel://${HOST}/fr/sso-callback/desktop?code=7`;
  const rewritten = `${APP_ORIGIN}/fr/sso-callback?code=7`;

  await t.test('a text body: a copy of init carries the rewritten text', async () => {
    const encoded = `redirect=${encodeURIComponent(callback)}`;
    const init = {method: 'POST', body: encoded, headers: {'X-A': '1'}};
    const answer = window.fetch('/api/session', init);
    assert.strictEqual(await answer, 'answer');
    const sent = fetches.at(-1);
    assert.notStrictEqual(sent.init, init);
    assert.deepStrictEqual(plain(sent.init), {
      method: 'POST', headers: {'X-A': '1'},
      body: `redirect=${ENCODED_ORIGIN}${encodeURIComponent('/fr/sso-callback/desktop?code=7')}`,
    });
    assert.strictEqual(init.body, encoded, 'the page\'s init holds its own body');
    assert.strictEqual(sent.input, '/api/session');
  });

  await t.test('nothing to rewrite: the same objects go on, with the same receiver', () => {
    const init = {method: 'POST', body: 'plain'};
    window.fetch.call(window, '/a', init);
    assert.strictEqual(fetches.at(-1).init, init);
    assert.strictEqual(fetches.at(-1).self, window);
    const bare = window.fetch;
    bare('/b');
    assert.strictEqual(fetches.at(-1).self, undefined);
    assert.strictEqual(fetches.at(-1).init, undefined);
    window.fetch('/c', null);
    assert.strictEqual(fetches.at(-1).init, null);
  });

  await t.test('a text address', () => {
    window.fetch(callback);
    assert.strictEqual(fetches.at(-1).input, rewritten);
  });

  await t.test('a URL object is never rewritten', () => {
    const address = new URL(callback);
    window.fetch(address);
    assert.strictEqual(fetches.at(-1).input, address);
  });

  await t.test('a Request keeps its method, headers and body under the new address', async () => {
    const original = new Request(callback, {
      method: 'PUT', headers: {'Content-Type': 'text/plain', 'X-Trace': 'abc'}, body: 'payload',
      redirect: 'manual', cache: 'no-store',
    });
    const init = {priority: 'low'};
    assert.strictEqual(await window.fetch(original, init), 'answer');
    const {input: sent, init: sentInit, self} = fetches.at(-1);
    assert.ok(sent instanceof Request);
    assert.notStrictEqual(sent, original);
    assert.strictEqual(sent.url, rewritten);
    assert.strictEqual(original.url, callback, 'the page\'s Request keeps its address');
    assert.deepStrictEqual(
        [sent.method, sent.redirect, sent.cache, sent.headers.get('x-trace'),
         sent.headers.get('content-type')],
        ['PUT', 'manual', 'no-store', 'abc', 'text/plain']);
    assert.strictEqual(await sent.text(), 'payload');
    assert.strictEqual(sentInit, init);
    assert.strictEqual(self, window);

    // Without a body the new Request is made at once, and fetch is called within the call.
    const bodiless = new Request(callback, {headers: {'X-Trace': 'def'}});
    window.fetch(bodiless);
    const head = fetches.at(-1).input;
    assert.deepStrictEqual([head.url, head.method, head.headers.get('x-trace')],
                           [rewritten, 'GET', 'def']);

    const plain = new Request(`${APP_ORIGIN}/fr/rooms`);
    window.fetch(plain);
    assert.strictEqual(fetches.at(-1).input, plain);
  });

  await t.test('a used body fails the way fetch fails on it', async () => {
    const used = new Request(callback, {method: 'POST', body: 'once'});
    await used.text();
    const count = fetches.length;
    await assert.rejects(window.fetch(used), TypeError);
    assert.strictEqual(fetches.length, count, 'nothing is sent');
  });

  await t.test('a window without fetch gets none', () => {
    const bare = load({internals: shellInternals(), setup: (w) => { delete w.fetch; }});
    assert.strictEqual(bare.error, null);
    assert.ok(!('fetch' in bare.window));
  });
});

test('XMLHttpRequest: open keeps the page\'s arguments, send rewrites only texts', async (t) => {
  const page = load({internals: shellInternals(), setup: freshXhr});
  const Xhr = page.window.XMLHttpRequest;
  const callback = `vostrel://${HOST}/en/sso-callback`;

  await t.test('a synchronous open stays synchronous, with its credentials', () => {
    const request = new Xhr();
    assert.strictEqual(request.open('POST', callback, false, 'user', 'secret'), 'opened');
    assert.deepStrictEqual(request.opened,
                           ['POST', `${APP_ORIGIN}/en/sso-callback`, false, 'user', 'secret']);
    request.open('GET', callback, undefined);
    assert.strictEqual(request.opened.length, 3, 'an explicit undefined async flag is kept');
  });

  await t.test('a text body is rewritten', () => {
    const request = new Xhr();
    assert.strictEqual(request.send(`next=${callback}/desktop`), 'sent');
    assert.deepStrictEqual(request.sent, [`next=${APP_ORIGIN}/en/sso-callback`]);
  });

  await t.test('a body that is no text passes untouched', () => {
    const request = new Xhr();
    const bytes = new TextEncoder().encode(callback);
    request.send(bytes);
    assert.strictEqual(request.sent[0], bytes);
  });

  await t.test('no XMLHttpRequest, or one without a prototype: nothing breaks', () => {
    for (const value of [undefined, Object.assign(() => {}, {prototype: undefined})]) {
      const bare = load({internals: shellInternals(), setup: (w) => { w.XMLHttpRequest = value; }});
      assert.strictEqual(bare.error, null);
      assert.strictEqual(bare.window.__VOSTREL_DESKTOP__ !== undefined, true);
    }
  });
});

const NAVIGATION_CASES = [
  ['the deep-link origin alone', `vostrel://${HOST}`, `${APP_ORIGIN}/fr/sso-callback/desktop`],
  ['a path with "/desktop", a query and a fragment',
   `vostrel://${HOST}/en/sso-callback/desktop?code=1#top`,
   `${APP_ORIGIN}/en/sso-callback/desktop?code=1#top`],
  ['host, port and credentials dropped, any case of the scheme',
   'VOSTREL://user:pw@other.example:99/x/y?q', `${APP_ORIGIN}/x/y?q`],
  ['no "//": the path goes under the root', 'vostrel:fr/sso-callback',
   `${APP_ORIGIN}/fr/sso-callback`],
  ['an https address is left alone', 'https://example.com/a?b#c', null],
  ['a relative address is not resolved', '/fr/rooms?tab=2', null],
  ['a text that is no URL is rewritten as text',
   `http://[x]vostrel://${HOST}/fr/sso-callback/desktop`,
   `http://[x]${APP_ORIGIN}/fr/sso-callback`],
  ['the empty text', '', null],
];

test('location.assign and location.replace', async (t) => {
  await t.test('read-only members, as the standard has them: nothing changes, no error', () => {
    const page = load({internals: shellInternals()});
    assert.strictEqual(page.error, null);
    assert.strictEqual(page.window.location.assign, page.originals.location.assign);
    assert.strictEqual(page.window.location.replace, page.originals.location.replace);
    assert.deepStrictEqual(Object.keys(page.window.__VOSTREL_DESKTOP__), API_MEMBERS);
  });

  await t.test('one read-only member: the other is still replaced', () => {
    const mixed = load({internals: shellInternals(), locationKind: mixedLocation});
    assert.strictEqual(mixed.error, null);
    assert.strictEqual(mixed.window.location.assign, mixed.originals.location.assign);
    mixed.window.location.replace(`vostrel://${HOST}/fr/sso-callback`);
    assert.strictEqual(mixed.navigations.at(-1).url, `${APP_ORIGIN}/fr/sso-callback`);
  });

  const page = load({internals: shellInternals(), locationKind: lenientLocation});
  const {location} = page.window;
  for (const [name, url, expected] of NAVIGATION_CASES) {
    await t.test(name, () => {
      for (const member of ['assign', 'replace']) {
        assert.strictEqual(location[member](url), member);
        const navigation = page.navigations.at(-1);
        assert.deepStrictEqual([navigation.name, navigation.url],
                               [member, expected === null ? url : expected]);
        assert.strictEqual(navigation.self, location, 'bound to the location object');
      }
    });
  }
  await t.test('a URL object is passed as it is', () => {
    const address = new URL(`vostrel://${HOST}/fr/sso-callback`);
    location.assign(address);
    assert.strictEqual(page.navigations.at(-1).url, address);
  });
});

test('an error in the rewriting part does not keep the page API away', () => {
  const document = new Document();
  document.documentElement = null;  // setting the marker attribute throws
  const page = load({internals: shellInternals(), document});
  assert.strictEqual(page.error && page.error.name, 'TypeError', 'the error is not hidden');
  assert.deepStrictEqual(Object.keys(page.window.__VOSTREL_DESKTOP__), API_MEMBERS);
  assert.strictEqual(page.readyEvents.length, 1);
});

// -- the page API ----------------------------------------------------------------------------
test('invoke present at document start: the API at once, announced once, no timer', () => {
  const page = load({internals: shellInternals()});
  const api = page.window.__VOSTREL_DESKTOP__;
  assert.deepStrictEqual(Object.keys(api), API_MEMBERS);
  assert.strictEqual(page.timers.length, 0);
  assert.strictEqual(page.readyEvents.length, 1);
  assert.ok(page.readyEvents[0] instanceof CustomEvent);
  assert.strictEqual(page.readyEvents[0].detail, null, 'no detail');
});

test('invoke that comes later: markers at once, the API on the next tick, once', () => {
  const internals = {};
  const page = load({internals, setup: freshXhr});
  assert.strictEqual(page.document.documentElement.attributes.get('data-vostrel-desktop'), '');
  assert.notStrictEqual(page.window.fetch, page.originals.fetch);
  assert.ok(!('__VOSTREL_DESKTOP__' in page.window));
  page.tick(3);
  assert.ok(!('__VOSTREL_DESKTOP__' in page.window));
  assert.strictEqual(page.timers[0].cleared, false);

  const shell = shellInternals();
  internals.invoke = shell.invoke;
  page.tick();
  assert.deepStrictEqual(Object.keys(page.window.__VOSTREL_DESKTOP__), API_MEMBERS);
  assert.strictEqual(page.readyEvents.length, 1);
  assert.strictEqual(page.timers[0].cleared, true);
  assert.strictEqual(page.timers[0].ticks, 4);
  page.tick(3);
  assert.strictEqual(page.readyEvents.length, 1, 'announced once per document');
});

test('a ready event that cannot be made leaves the API in place', () => {
  const page = load({
    internals: shellInternals(),
    setup: (w) => { w.CustomEvent = function () { throw new Error('no events here'); }; },
  });
  assert.strictEqual(page.error, null);
  assert.deepStrictEqual(Object.keys(page.window.__VOSTREL_DESKTOP__), API_MEMBERS);
  assert.strictEqual(page.timers.length, 0);
});

test('each method calls its command through invoke', async (t) => {
  const CASES = [
    ['pickAdImage', [], ['pick_ad_image']],
    ['openOAuthBrowser', ['https://accounts.example/o?x=1'],
     ['open_oauth_browser', {url: 'https://accounts.example/o?x=1'}]],
    ['openOAuthBrowser', [], ['open_oauth_browser', {url: undefined}]],
    ['openOAuthBrowser', [42], ['open_oauth_browser', {url: 42}]],
    ['showNativeNotification', ['Nouveau', 'Un message'],
     ['show_native_notification', {title: 'Nouveau', body: 'Un message'}]],
    ['showNativeNotification', [], ['show_native_notification', {title: '', body: ''}]],
    ['showNativeNotification', [0, null], ['show_native_notification', {title: '', body: ''}]],
    ['getNativeNotificationPermission', [], ['get_native_notification_permission']],
    ['requestNativeNotificationPermission', [], ['request_native_notification_permission']],
    ['openDesktopPermissionSettings', ['microphone'],
     ['open_desktop_permission_settings', {kind: 'microphone'}]],
    ['openDesktopPermissionSettings', [null], ['open_desktop_permission_settings', {kind: null}]],
    ['updaterGetStatus', [], ['updater_get_status']],
    ['updaterCheck', [], ['updater_check']],
    ['updaterDownload', [], ['updater_download']],
    ['updaterInstallRelaunch', [], ['updater_install_relaunch']],
  ];
  const internals = shellInternals();
  const page = load({internals});
  const api = page.window.__VOSTREL_DESKTOP__;
  // A later change to the internal object does not reach the API.
  const bound = internals.invoke;
  internals.invoke = () => { throw new Error('the API took invoke at installation'); };
  for (const [method, args, sent] of CASES) {
    await t.test(`${method}(${args.map((a) => JSON.stringify(a)).join(', ')})`, async () => {
      const answer = api[method](...args);
      const call = internals.calls.at(-1);
      assert.deepStrictEqual(plain(call.args), sent);
      assert.strictEqual(call.self, internals, 'invoke is called on the internal object');
      assert.strictEqual(answer, call.promise, 'the method answers invoke\'s own promise');
      assert.deepStrictEqual(await answer, {answered: sent[0]});
    });
  }
  assert.strictEqual(internals.calls.length, CASES.length);
  assert.notStrictEqual(bound, internals.invoke);
});

test('onUpdaterStateChange', async (t) => {
  const payload = {enabled: false, phase: 'idle', currentVersion: '0.2.2'};

  await t.test('subscribes, hands over payloads, and unsubscribes when asked', async () => {
    const subscriptions = [];
    let stopped = 0;
    const internals = shellInternals({events: {}});
    const page = load({internals});
    // Read at call time, not at installation.
    internals.events.listen = function (event, handler) {
      subscriptions.push({event, handler, self: this});
      return Promise.resolve(() => { stopped++; });
    };
    const seen = [];
    const unsubscribe = page.window.__VOSTREL_DESKTOP__.onUpdaterStateChange((p) => seen.push(p));
    assert.strictEqual(subscriptions.length, 1);
    assert.strictEqual(subscriptions[0].event, 'vostrel-desktop-update');
    assert.strictEqual(subscriptions[0].self, internals.events);
    subscriptions[0].handler({event: 'vostrel-desktop-update', id: 3, payload});
    assert.deepStrictEqual(seen, [payload]);
    assert.strictEqual(unsubscribe(), undefined);
    assert.strictEqual(stopped, 0, 'waits for the subscription first');
    await flush();
    assert.strictEqual(stopped, 1);
  });

  await t.test('a subscription that answers no function, or fails: unsubscribing is quiet',
               async () => {
    for (const answer of [() => Promise.resolve('not a function'),
                          () => Promise.reject('Command plugin:event|listen not allowed by ACL')]) {
      const page = load({internals: shellInternals({events: {listen: answer}})});
      const unsubscribe = page.window.__VOSTREL_DESKTOP__.onUpdaterStateChange(() => {});
      assert.strictEqual(typeof unsubscribe, 'function');
      unsubscribe();
      await flush();
    }
  });

  await t.test('nothing to subscribe with: a function that does nothing', () => {
    let listened = 0;
    const listen = () => { listened++; return Promise.resolve(() => {}); };
    const cases = [
      ['a callback that is no function', {events: {listen}}, 'not a function'],
      ['no events', {}, () => {}],
      ['events without listen', {events: {listen: 'no'}}, () => {}],
    ];
    for (const [name, extra, callback] of cases) {
      const page = load({internals: shellInternals(extra)});
      const unsubscribe = page.window.__VOSTREL_DESKTOP__.onUpdaterStateChange(callback);
      assert.strictEqual(typeof unsubscribe, 'function', name);
      assert.strictEqual(unsubscribe(), undefined, name);
    }
    assert.strictEqual(listened, 0);
  });
});
