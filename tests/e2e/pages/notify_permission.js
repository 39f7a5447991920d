// Scenario: the page's view of the notification permission. It is read as early as a page
// script of the test service runs, then until the plug-in's load-time answer has arrived (each
// value that it takes, in order); then assigned, which must throw, and asked for through
// requestPermission.
'use strict';
const NOTIFY_SEEN_PERMISSIONS = [window.Notification.permission];

whenLoaded(async () => {
  const seen = NOTIFY_SEEN_PERMISSIONS;
  const deadline = Date.now() + 5000;
  for (;;) {
    if (seen[seen.length - 1] !== Notification.permission) seen.push(Notification.permission);
    if (Notification.permission === 'granted' || Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }

  let assignment = null;
  try {
    Notification.permission = 'denied';
  } catch (e) {
    assignment = {name: e.name, message: e.message};
  }
  const descriptor = Object.getOwnPropertyDescriptor(Notification, 'permission');
  const requested = await settleWithin(Notification.requestPermission(), 5000);
  report('notify-permission', {
    seen: seen,
    assignment: assignment,
    afterAssignment: Notification.permission,
    enumerable: descriptor.enumerable,
    hasGetter: typeof descriptor.get === 'function',
    requested: requested,
    afterRequest: Notification.permission,
  });
  report('home', {});
});
