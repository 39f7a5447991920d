// Scenario: the relaunched program's home page reports that it can call into the application.
'use strict';
whenLoaded(async () => {
  report('relaunched', {status: await call('updater_get_status')});
});
