// Notification page script: replaces the page's `window.Notification` with one that hands each
// notification to the notification plug-in, which shows it through the desktop's notification
// service. Runs at document start in the main frame, after the shell's internal object; where
// there is none, it leaves the page as it is.
(function () {
  'use strict';
  var internals = window['@VOSTREL_INTERNALS_OBJECT@'];
  if (!internals || typeof internals.invoke !== 'function') return;
  var invoke = internals.invoke;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;

  // Set only here: from the load-time question, and from requestPermission's answer.
  var permission = 'default';

  function ignore() {}

  // A call shows one notification and does not wait for the answer.
  function Notification(title, options) {
    var data = options === undefined || options === null ? {} : options;
    data.title = title;
    freeze(data);
    invoke('plugin:notification|notify', { options: data }).catch(ignore);
  }

  Notification.requestPermission = async function requestPermission() {
    var answer = await invoke('plugin:notification|request_permission');
    permission = answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
    return answer;
  };

  defineProperty(Notification, 'permission', {
    enumerable: true,
    configurable: false,
    get: function () {
      return permission;
    },
    set: function () {
      throw new Error('Readonly property');
    },
  });

  window.Notification = Notification;

  invoke('plugin:notification|is_permission_granted').then(function (granted) {
    if (granted === null) {
      permission = 'default';
    } else if (granted === true) {
      permission = 'granted';
    } else if (granted === false) {
      permission = 'denied';
    }
  }, ignore);
})();
