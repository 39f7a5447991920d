// A page opened in a new window: tell the suite what it sees.
'use strict';
whenLoaded(() => report('popup', {
  hasOpener: window.opener !== null,
  width: window.innerWidth,
  height: window.innerHeight,
}));
