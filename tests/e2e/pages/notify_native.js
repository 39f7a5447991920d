// Scenario: the page API's showNativeNotification, as the service's pages call it: texts with
// markup, an empty title, and texts that are only blanks. Reports each answer, then "home".
'use strict';
const NOTIFICATIONS = [
  ['  Rappel <b>demain</b>  ', '\t<a href="https://evil.example/">ici</a> & <img src="x.png">\n'],
  ['', 'corps seul'],
  [' \t', '\n\n'],
];
whenLoaded(async () => {
  const api = window.__VOSTREL_DESKTOP__;
  const answers = [];
  for (const [title, body] of NOTIFICATIONS) {
    answers.push(await settleWithin(api.showNativeNotification(title, body), 5000));
  }
  await report('native-shown', {answers: answers});
  report('home', {});
});
