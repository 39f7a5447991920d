// Inside a foreign frame: child frames on sign-in addresses of the service host, one per scheme.
'use strict';
const HOST = new URL(E2E_SERVICE).hostname;
whenLoaded(() => {
  for (const scheme of ['smb', 'sftp', 'ssh', 'ftp', 'x-vostrel-made-up']) {
    const child = document.createElement('iframe');
    child.src = scheme + '://' + HOST + '/fr/oauth-browser/google';
    document.body.appendChild(child);
  }
  report('frames-sent', {});
});
