// The shell's own page script, first in every main-frame document: the internal object through
// which page scripts call native commands and hear application events.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__VOSTREL_INTERNALS__')) return;

  const invokeKey = __VOSTREL_INVOKE_KEY__;
  const endpoint = 'vostrel-ipc://localhost/';
  // Kept from document start, before any page script can replace them.
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const PromiseCtor = Promise;
  const handlers = new Map();
  let nextHandler = 1;

  function requestFor(args) {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      return { type: 'application/octet-stream', body: args };
    }
    return { type: 'application/json', body: stringify({ args: args === undefined ? {} : args }) };
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      let request;
      try {
        request = requestFor(args);
      } catch (error) {
        reject(String(error));
        return;
      }
      nativeFetch(endpoint + encode(String(cmd)), {
        method: 'POST',
        headers: { 'Content-Type': request.type, 'Vostrel-Invoke-Key': invokeKey },
        body: request.body,
        cache: 'no-store',
      }).then(function (response) {
        return response.json();
      }).then(function (answer) {
        if (answer && answer.ok === true) resolve(answer.value);
        else if (answer && answer.ok === false) reject(answer.error);
      }, function () {
        // A call that the shell dropped gets no answer: the promise stays pending.
      });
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

  Object.defineProperty(window, '__VOSTREL_INTERNALS__', {
    value: Object.freeze({ invoke: invoke, events: events, dispatchEvent: dispatch }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
