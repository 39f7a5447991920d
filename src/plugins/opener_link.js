// Opener link script. A function expression: the shell calls it with its IPC invoke function,
// `invoke(commandKey, args)` returning a promise, at document start in every page.
//
// Clicks on links that should open outside the web view (target "_blank", or Ctrl or Shift
// held) on http, https, mailto and tel URLs are handed to the opener plug-in, whose URL scope
// decides what may open. Every other click goes on as the web view would handle it.
(function (invoke) {
  'use strict';
  var OUTSIDE_PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];

  function findAnchor(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        return node;
      }
    }
    return null;
  }

  // Bubbling phase on the window: runs after the handlers of the element and the document.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = findAnchor(event);
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (error) {
      return;
    }
    if (OUTSIDE_PROTOCOLS.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    try {
      Promise.resolve(invoke('plugin:opener|open_url', { url: url.href })).catch(function () {});
    } catch (error) {
      // A refusal or a failure to call is not shown to the user.
    }
  });
})
