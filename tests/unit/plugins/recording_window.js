// A stand-in page window for the plug-ins' page-script tests: with the shell's internal object
// (unless `internals` is false), whose every invoke is kept with the functions that settle its
// promise.
'use strict';

function recordingWindow(options = {}) {
  const calls = [];
  const window = {};
  if (options.internals !== false) {
    window.__VOSTREL_INTERNALS__ = Object.freeze({
      invoke(command, args) {
        return new Promise((resolve, reject) => calls.push({ command, args, resolve, reject }));
      },
    });
  }
  return { window, calls };
}

module.exports = { recordingWindow };
