// What a page can reach of the shell's channel: the internal object, any global the shell
// defined, traces of an invoke key (getters planted on Object.prototype record every read and
// write that passes through them), and the channel's old address. Reports "probe", then "home".
'use strict';
const KEY_NAMES = ['invokeKey', 'invoke_key', '__VOSTREL_INVOKE_KEY__', 'Vostrel-Invoke-Key',
                   'vostrel-invoke-key'];
const planted = [];
for (const name of KEY_NAMES) {
  Object.defineProperty(Object.prototype, name, {
    configurable: true,
    get() { planted.push('get ' + name); return undefined; },
    set(value) { planted.push('set ' + name + '=' + String(value)); },
  });
}

async function probe() {
  const own = Object.getOwnPropertyDescriptor(window, '__VOSTREL_INTERNALS__');
  const direct = await settleWithin(
      fetch('vostrel-ipc://localhost/plugin%3Aapp%7Cversion',
            {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{"args":{}}'})
          .then((response) => response.text()),
      3000);
  return {
    origin: self.origin,
    hasInternals: own !== undefined,
    internalsKeys: own ? Object.keys(own.value) : [],
    shellGlobals: Object.getOwnPropertyNames(window).filter((name) => /vostrel/i.test(name)),
    direct: direct,
    version: own ? await call('plugin:app|version') : null,
    planted: planted.slice(),
  };
}

whenLoaded(async () => {
  await report('probe', await probe());
  report('home', {});
});
