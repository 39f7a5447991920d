// Home page scenario: each real click on the page runs the next step: toggle the maximized
// state, then read what the window says of itself, twice over.
'use strict';
function wincmdState(kind) {
  return async () => {
    report(kind, {
      maximized: await call('plugin:window|is_maximized', {}),
      innerSize: await call('plugin:window|inner_size', {}),
    });
  };
}
function wincmdToggle(kind) {
  return async () => report(kind, {outcome: await call('plugin:window|internal_toggle_maximize', {})});
}

whenLoaded(() => {
  clickSteps([
    wincmdToggle('toggled-1'),
    wincmdState('state-1'),
    wincmdToggle('toggled-2'),
    wincmdState('state-2'),
  ]);
  report('home', {});
});
