// Home page scenario: ask the shell's window, web-view and path families what a page of the
// main window may ask, and report every outcome.
'use strict';
const WINCMD_CALLS = [
  ['plugin:window|inner_size', {}],
  ['plugin:window|outer_size', {}],
  ['plugin:window|inner_position', {}],
  ['plugin:window|title', {}],
  ['plugin:window|is_resizable', {}],
  ['plugin:window|is_maximized', {}],
  ['plugin:window|is_visible', {}],
  ['plugin:window|scale_factor', {}],
  ['plugin:window|theme', {}],
  ['plugin:window|get_all_windows', {}],
  ['plugin:window|current_monitor', {}],
  ['plugin:window|available_monitors', {}],
  ['plugin:window|monitor_from_point', {x: 10, y: 10}],
  ['plugin:window|title', {label: 'no-such-window'}],
  ['plugin:window|activity_name', {}],
  ['plugin:webview|get_all_webviews', {}],
  ['plugin:webview|webview_size', {}],
  ['plugin:path|join', {paths: ['/srv', 'a', '../b', 'c.txt']}],
  ['plugin:path|resolve_directory', {directory: 'Home', path: 'Downloads'}],
  ['plugin:menu|new', {}],
];

whenLoaded(async () => {
  const outcomes = {};
  for (const [command, args] of WINCMD_CALLS) {
    const key = command + (args.label ? '@' + args.label : '');
    outcomes[key] = await call(command, args);
  }
  report('wincmd-queries', {outcomes: outcomes});
  report('home', {});
});
