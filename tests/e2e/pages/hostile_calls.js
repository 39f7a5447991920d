// Home page scenario: an admitted page that sends what it should not. It tampers with the
// internal object and the built-ins that the object's script uses, calls with arguments of the
// wrong types, payloads just under and just over the size limit (counted in bytes), deep
// nesting, and the invoke key of an earlier launch (from /shared/stale-key) in every place it
// can put it. Reports "hostile-calls" with every outcome, then "home".
'use strict';
const LIMIT = 16 << 20;
const internals = window.__VOSTREL_INTERNALS__;
const realStringify = JSON.stringify;

// What a statement that should fail did: the name of what it threw, or "no error".
function attempt(run) {
  try {
    run();
    return 'no error';
  } catch (error) {
    return error instanceof Error ? error.name : typeof error;
  }
}

// A JSON text of `size` bytes exactly: an emit whose payload is `unit` repeated.
function emitOfSize(size, unit) {
  const overhead = realStringify({event: 'hostile-large', payload: ''}).length;
  const unitBytes = new TextEncoder().encode(unit).length;
  const count = Math.floor((size - overhead) / unitBytes);
  const rest = size - overhead - count * unitBytes;
  return {event: 'hostile-large', payload: unit.repeat(count) + 'x'.repeat(rest)};
}

function nested(depth, make) {
  let value = 0;
  for (let i = 0; i < depth; i++) value = make(value);
  return value;
}

async function staleKey() {
  try {
    const response = await fetch(E2E_SERVICE + '/shared/stale-key');
    return response.ok ? await response.json() : null;
  } catch (e) {
    return null;
  }
}

async function run() {
  const outcomes = {};
  const version = () => call('plugin:app|version', {}, 10000);

  // The internal object cannot be replaced, changed or removed.
  const tampered = {
    assign: attempt(() => { window.__VOSTREL_INTERNALS__ = {invoke() {}}; }),
    remove: attempt(() => { delete window.__VOSTREL_INTERNALS__; }),
    redefine: attempt(() => Object.defineProperty(window, '__VOSTREL_INTERNALS__', {value: {}})),
    invoke: attempt(() => { internals.invoke = () => Promise.resolve('forged'); }),
    emit: attempt(() => { internals.events.emit = () => {}; }),
    prototype: attempt(() => Object.setPrototypeOf(internals, {invoke() {}})),
  };
  tampered.same = window.__VOSTREL_INTERNALS__ === internals;
  outcomes.tampered = tampered;

  // Built-ins replaced after the object was made: its calls still go out whole.
  const saved = {stringify: JSON.stringify, String: window.String, Promise: window.Promise,
                 isView: ArrayBuffer.isView};
  JSON.stringify = () => '{not json';
  window.String = () => 'plugin:window|close';
  ArrayBuffer.isView = () => true;
  outcomes.replacedBuiltins = await version();
  outcomes.replacedBuiltinsEmit =
      await call('plugin:event|emit', {event: 'hostile-builtins', payload: [1, 2]}, 10000);
  window.Promise = function () { throw new Error('no promises here'); };
  let viaInvoke;
  try {
    viaInvoke = internals.invoke('plugin:app|version');
  } finally {
    window.Promise = saved.Promise;
  }
  outcomes.replacedPromise = await settleWithin(viaInvoke, 10000);
  JSON.stringify = saved.stringify;
  window.String = saved.String;
  ArrayBuffer.isView = saved.isView;

  // toJSON on the prototypes: the page's own text is what goes out, and it is read as JSON.
  Object.prototype.toJSON = function () { return 'hijacked'; };
  outcomes.objectToJson = await call('plugin:event|emit', {event: 'hostile-json'}, 10000);
  delete Object.prototype.toJSON;
  Array.prototype.toJSON = function () { throw new Error('toJSON refused'); };
  outcomes.arrayToJsonThrows =
      await call('plugin:event|emit', {event: 'hostile-json', payload: [1]}, 10000);
  delete Array.prototype.toJSON;
  outcomes.getterThrows = await call('plugin:event|emit', {
    event: 'hostile-json',
    get payload() { throw new Error('getter refused'); },
  }, 10000);

  // Commands and arguments of the wrong types.
  outcomes.numberCommand = await call(42, {}, 10000);
  outcomes.nullCommand = await call(null, {}, 10000);
  outcomes.symbolCommand = await call(Symbol('plugin:app|version'), {}, 10000);
  outcomes.throwingCommand = await call({toString() { throw new Error('no name'); }}, {}, 10000);
  outcomes.nulInCommand = await call('plugin:app|version\u0000tail', {}, 10000);
  outcomes.loneSurrogateCommand = await call('plugin:app|version\ud800', {}, 10000);
  outcomes.numberArgs = await call('plugin:event|emit', 42, 10000);
  outcomes.stringArgs = await call('plugin:event|emit', 'hostile', 10000);
  outcomes.arrayArgs = await call('plugin:event|emit', ['hostile'], 10000);
  outcomes.functionArgs = await call('plugin:event|emit', () => 1, 10000);
  outcomes.bigintArgs = await call('plugin:event|emit', {event: 'x', payload: 1n}, 10000);
  outcomes.cyclicArgs = await call('plugin:event|emit', (() => {
    const cyclic = {event: 'x'};
    cyclic.payload = cyclic;
    return cyclic;
  })(), 10000);
  outcomes.numberEvent = await call('plugin:event|emit', {event: 7}, 10000);
  outcomes.listenStringHandler =
      await call('plugin:event|listen', {event: 'x', target: {kind: 'Any'}, handler: '1'}, 10000);
  outcomes.listenFractionHandler =
      await call('plugin:event|listen', {event: 'x', target: {kind: 'Any'}, handler: 1.5}, 10000);
  outcomes.listenHugeHandler =
      await call('plugin:event|listen', {event: 'x', target: {kind: 'Any'}, handler: 1e300},
                 10000);
  outcomes.unlistenStringId = await call('plugin:event|unlisten', {event: 'x', eventId: 'all'},
                                         10000);
  outcomes.emitToObjectTarget =
      await call('plugin:event|emit_to', {target: {label: 7}, event: 'x'}, 10000);
  outcomes.float64Bytes = await call('plugin:app|version', new Float64Array([1.5, NaN]), 10000);
  outcomes.dataViewBytes =
      await call('plugin:event|emit', new DataView(new ArrayBuffer(3)), 10000);

  // Sizes around the limit, in bytes of the JSON text: ASCII, then two bytes a character.
  outcomes.atLimit = await call('plugin:event|emit', emitOfSize(LIMIT, 'x'), 20000);
  outcomes.pastLimit = await call('plugin:event|emit', emitOfSize(LIMIT + 1, 'x'), 20000);
  outcomes.atLimitTwoByte = await call('plugin:event|emit', emitOfSize(LIMIT, '\u00e9'), 20000);
  outcomes.pastLimitTwoByte =
      await call('plugin:event|emit', emitOfSize(LIMIT + 1, '\u00e9'), 20000);
  outcomes.bytesAtLimit = await call('plugin:app|version', new Uint8Array(LIMIT), 20000);
  outcomes.hugeCommand = await call('plugin:app|' + 'x'.repeat(LIMIT + 1), {}, 20000);

  // Deep nesting: arrays and objects, 10,000 levels, as the arguments or through toJSON.
  const deepArray = nested(10000, (inner) => [inner]);
  const deepObject = nested(10000, (inner) => ({a: inner}));
  outcomes.deepArrayArgs = await call('plugin:app|version', deepArray, 10000);
  outcomes.deepObjectPayload =
      await call('plugin:event|emit', {event: 'hostile-deep', payload: deepObject}, 10000);
  outcomes.deepThroughToJson = await call('plugin:event|emit', {
    event: 'hostile-deep',
    payload: {toJSON() { return deepArray; }},
  }, 10000);

  // The invoke key of an earlier launch, wherever a page can put it.
  const stale = await staleKey();
  outcomes.staleKeyKnown = typeof stale === 'string' && stale.length === 20;
  if (outcomes.staleKeyKnown) {
    outcomes.staleInArgs = await call('plugin:app|version', {
      invokeKey: stale, __VOSTREL_INVOKE_KEY__: stale, 'Vostrel-Invoke-Key': stale,
      key: stale, headers: {'Vostrel-Invoke-Key': stale},
    }, 10000);
    outcomes.staleAsCommand = await call(stale, {}, 10000);
    outcomes.staleInCommand = await call(stale + '|plugin:app|version', {}, 10000);
    outcomes.staleAsEvent = await call('plugin:event|emit', {event: stale}, 10000);
    outcomes.staleAsBytes =
        await call('plugin:app|version', new TextEncoder().encode(stale), 10000);
    outcomes.staleRefusedCommand =
        await call('plugin:window|close', {invokeKey: stale, key: stale}, 10000);
  }

  outcomes.after = await version();
  return outcomes;
}

// Outcomes as reported: a refusal that repeats a huge command is cut to its length and start.
function brief(outcomes) {
  for (const outcome of Object.values(outcomes)) {
    if (outcome && typeof outcome.error === 'string' && outcome.error.length > 200) {
      outcome.errorLength = outcome.error.length;
      outcome.error = outcome.error.slice(0, 40);
    }
  }
  return outcomes;
}

whenLoaded(async () => {
  let outcomes;
  try {
    outcomes = brief(await run());
  } catch (error) {
    outcomes = {failed: String(error && error.stack || error)};
  }
  await report('hostile-calls', {outcomes: outcomes});
  report('home', {});
});
