// Dialog page script: `window.alert` shows a native message box through the dialog plug-in and
// returns at once, and `window.confirm` becomes an asynchronous call whose promise settles with
// the plug-in call's outcome. Runs at document start in the main frame, after the shell's
// internal object; where there is none, it leaves the page as it is.
(function () {
  'use strict';
  var internals = window['@VOSTREL_INTERNALS_OBJECT@'];
  if (!internals || typeof internals.invoke !== 'function') return;
  var invoke = internals.invoke;

  function ignore() {}

  // The message's text form; a call without one has an empty message, as the page's own.
  function text(args) {
    return args.length === 0 ? '' : String(args[0]);
  }

  // Shows the box and does not wait for it to be closed.
  window.alert = function alert(message) {
    invoke('plugin:dialog|message', { message: text(arguments) }).catch(ignore);
  };

  window.confirm = async function confirm(message) {
    return invoke('plugin:dialog|confirm', { message: text(arguments) });
  };
})();
