// A page of the foreign origin, framed by the home page: without any user gesture it loads each
// attachment named in its query (?names=a.txt,b.txt), each in a hidden frame of its own.
'use strict';
whenLoaded(() => {
  const names = (new URLSearchParams(location.search).get('names') || '').split(',');
  for (const name of names.filter((n) => n)) {
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = '/download/' + encodeURIComponent(name);
    document.body.appendChild(frame);
  }
  report('frame', {names: names, origin: location.origin});
});
