// The shell's internal object, through which page scripts call native commands and hear
// application events. The engine evaluates this function expression in a document that a grant
// could admit, before any of the document's scripts run, and calls it with the native
// `send(command, payload, resolve, reject)`, which carries one call to the application and
// settles it (or, for a call the application drops, never does). `send` stays in this closure:
// no page script can reach it, and nothing here knows who the caller is.
(function (send) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '@VOSTREL_INTERNALS_OBJECT@')) return;

  // Kept from document start, before any page script can replace them.
  const stringify = JSON.stringify;
  const toText = String;
  const PromiseCtor = Promise;
  const Bytes = Uint8Array;
  const ArrayBufferCtor = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const handlers = new Map();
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

  function listen(event, handler) {
    const id = nextHandler++;
    handlers.set(id, handler);
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: id })
      .then(function (eventId) {
        return function unlisten() {
          handlers.delete(id);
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
})
