// A foreign frame of the service's page (its query says which way): it sends itself to an
// address of the sign-in flow on the service host. Reports "foreign-frame" first.
'use strict';
// The service's origin: the port below this frame's own.
const SERVICE = 'http://localhost:' + (Number(location.port) - 1);
const PORT = new URL(SERVICE).port;
const WAYS = [
  () => { location.href = SERVICE + '/fr/oauth-browser/google?f=0'; },
  () => { location.href = 'http://localhost:8080/fr/sign-in?system_oauth=1&f=1'; },
  () => { location.href = 'http://user:pw@localhost:' + PORT + '/fr/oauth-browser?f=2'; },
  () => { location.href = 'http://www.localhost:' + PORT + '/fr/sign-up?safari_oauth=1&f=3'; },
  () => {
    // No Referer for what this document starts.
    const policy = document.createElement('meta');
    policy.name = 'referrer';
    policy.content = 'no-referrer';
    document.head.appendChild(policy);
    location.href = SERVICE + '/fr/oauth-browser?f=4';
  },
  () => {
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = SERVICE + '/fr/oauth-browser?f=5';
    document.body.appendChild(form);
    form.submit();
  },
  () => {
    const child = document.createElement('iframe');
    child.src = SERVICE + '/fr/sign-in?system_oauth=1&f=6';
    document.body.appendChild(child);
  },
];
whenLoaded(async () => {
  const way = Number(location.search.slice(1));
  await report('foreign-frame', {way: way});
  WAYS[way]();
});
