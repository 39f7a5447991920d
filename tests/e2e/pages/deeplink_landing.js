// Where a deep link lands: report the address and the history length.
'use strict';
whenLoaded(() => report('landing', {historyLength: history.length}));
