// The shell's internal object, through which page scripts call native commands and hear
// application events. The engine evaluates this function expression in a document that a grant
// could admit, before any of the document's scripts run, and calls it with two native
// functions: `send(command, payload, resolve, reject)`, which carries one call to the
// application and settles it (or, for a call the application drops, never does), and
// `shown(deliver)`, which tells the engine that this document is shown again after it was left
// (restored from the back/forward cache). The expression answers `deliver`, through which the
// engine hands the document its events. Both natives stay in this closure: no page script can
// reach them, and nothing here knows who the caller is.
(function (send, shown) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '@VOSTREL_INTERNALS_OBJECT@')) return;

  // Kept from document start, before any page script can replace them.
  const stringify = JSON.stringify;
  const toText = String;
  const PromiseCtor = Promise;
  const Bytes = Uint8Array;
  const ArrayBufferCtor = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const later = typeof queueMicrotask === 'function' ? queueMicrotask : null;
  const addListener = typeof window.addEventListener === 'function' ? window.addEventListener : null;
  // Handler number -> the page's function.
  const handlers = new Map();
  // Handler number -> {event, eventId}: what the application knows the handler by. A document
  // left for another one loses its listeners there; shown again, it subscribes them anew.
  const subscriptions = new Map();
  // Handler numbers start at random in each document: an event dispatched by number after its
  // document was replaced finds no handler of the next one, which begins anew.
  let nextHandler = 1 + Math.floor(Math.random() * 0x10000000000000);

  // JSON text of the arguments, or their bytes for a binary payload.
  function payloadOf(args) {
    if (args instanceof ArrayBufferCtor) return new Bytes(args);
    if (isView(args)) return new Bytes(args.buffer, args.byteOffset, args.byteLength);
    if (args === undefined) return '{}';
    const text = stringify(args);
    return typeof text === 'string' ? text : 'null';
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      let command;
      let payload;
      try {
        command = toText(cmd);
        payload = payloadOf(args);
      } catch (error) {
        reject(toText(error));
        return;
      }
      send(command, payload, resolve, reject);
    });
  }

  function subscribe(id, event) {
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: id })
      .then(function (eventId) {
        if (handlers.has(id)) subscriptions.set(id, { event: event, eventId: eventId });
        return eventId;
      });
  }

  function listen(event, handler) {
    const id = nextHandler++;
    handlers.set(id, handler);
    return subscribe(id, event).then(function () {
      return function unlisten() {
        const subscription = subscriptions.get(id);
        handlers.delete(id);
        subscriptions.delete(id);
        const eventId = subscription === undefined ? null : subscription.eventId;
        return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
      };
    }, function (error) {
      handlers.delete(id);
      throw error;
    });
  }

  function dispatch(id, event) {
    const handler = handlers.get(id);
    if (typeof handler === 'function') handler(event);
  }

  // One event for this document: every [handler, listener id] it holds for it, one payload
  // for all. A handler that throws does not keep the event from the others; its exception is
  // reported as the page's own, afterwards.
  function deliver(listeners, event, payload) {
    for (let i = 0; i < listeners.length; i++) {
      try {
        dispatch(listeners[i][0], { event: event, id: listeners[i][1], payload: payload });
      } catch (error) {
        if (later !== null) later(function () { throw error; });
      }
    }
  }

  // Shown again from the back/forward cache: the engine learns that this document is the
  // page's again, and the listeners the application forgot when it was left are subscribed
  // anew, under the same handler numbers. Only the engine's own event counts: one the page
  // dispatches itself would subscribe every listener once more and double its events.
  if (addListener !== null && typeof shown === 'function') {
    addListener.call(window, 'pageshow', function (event) {
      if (!event.isTrusted || !event.persisted) return;
      shown(deliver);
      subscriptions.forEach(function (subscription, id) {
        subscribe(id, subscription.event).catch(function () {});
      });
    }, true);
  }

  const events = Object.freeze({
    listen: listen,
    emit: function (event, payload) {
      return invoke('plugin:event|emit', { event: event, payload: payload });
    },
    emitTo: function (target, event, payload) {
      return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
    },
  });

  Object.defineProperty(window, '@VOSTREL_INTERNALS_OBJECT@', {
    value: Object.freeze({ invoke: invoke, events: events, dispatchEvent: dispatch }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  return deliver;
})
