// Home page scenario: every method of the page API reaches its command and settles; the update
// subscription hears an event emitted to it until it is unsubscribed. Reports "bridge-methods",
// then "home".
'use strict';
const CALLS = [
  ['pickAdImage', []],
  ['openOAuthBrowser', []],
  ['showNativeNotification', []],
  ['getNativeNotificationPermission', []],
  ['requestNativeNotificationPermission', [{ignored: true}]],
  ['openDesktopPermissionSettings', ['Notifications']],
  ['openDesktopPermissionSettings', []],
  ['updaterGetStatus', []],
  ['updaterCheck', []],
  ['updaterDownload', []],
  ['updaterInstallRelaunch', []],
];
const UPDATE_EVENT = 'vostrel-desktop-update';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function updates(api) {
  const heard = [];
  const emit = (payload) => settleWithin(
      window.__VOSTREL_INTERNALS__.events.emit(UPDATE_EVENT, payload), 5000);
  const unsubscribe = api.onUpdaterStateChange((payload) => heard.push(payload));
  await pause(300);  // the subscription is made through the channel
  const first = await emit({phase: 'checking', n: 1});
  await pause(300);
  const unsubscribed = unsubscribe();
  await pause(300);
  const second = await emit({phase: 'idle', n: 2});
  await pause(300);
  return {
    unsubscribeType: typeof unsubscribe,
    unsubscribed: typeof unsubscribed,
    emitted: [first, second],
    heard: heard,
    nonFunction: typeof api.onUpdaterStateChange('not a function'),
  };
}

whenLoaded(async () => {
  const api = window.__VOSTREL_DESKTOP__;
  const outcomes = [];
  for (const [method, args] of CALLS) {
    let promise;
    try {
      promise = api[method](...args);
    } catch (e) {
      promise = Promise.reject('threw: ' + e);
    }
    outcomes.push({method: method, args: args, outcome: await settleWithin(promise, 5000)});
  }
  await report('bridge-methods', {
    keys: Object.keys(api),
    outcomes: outcomes,
    updates: await updates(api),
  });
  report('home', {});
});
