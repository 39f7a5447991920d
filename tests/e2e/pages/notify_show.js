// Scenario: notifications from the page. `new Notification` as pages use it (it does not wait),
// then the plug-in's command called directly, whose answer the page can see, and one command of
// other platforms' notification centres.
'use strict';
whenLoaded(async () => {
  const options = {body: 'b'};
  let constructed = null;
  try {
    const notification = new Notification('t', options);
    constructed = {isNotification: notification instanceof Notification};
  } catch (e) {
    constructed = {thrown: String(e)};
  }
  const direct = await call('plugin:notification|notify',
                            {options: {title: 'Réunion « équipe »', body: 'à 10 h\nsalle 2'}});
  const channel = await call('plugin:notification|create_channel', {id: 'c', name: 'C'});
  report('notify-shown', {
    constructed: constructed,
    frozen: Object.isFrozen(options),
    options: Object.assign({}, options),
    direct: direct,
    channel: channel,
  });
  report('home', {});
});
