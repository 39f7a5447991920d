// Home page scenario: the ad-image picker, one call after another; the test answers each file
// dialog and the page reports what the call got. The test prepares the folder, named after the
// service's port. A large image is reported by its lengths and its ends, checked here whole.
'use strict';
const PICKER_FOLDER = '/tmp/vostrel-e2e-picker-' + new URL(E2E_SERVICE).port;
const PICKER_STEPS = ['chosen', 'fifo', 'large', 'cancelled'];

function summary(outcome) {
  if (!outcome.settled || !outcome.ok || outcome.value === null ||
      typeof outcome.value !== 'object' || outcome.value.base64.length < 4096) {
    return outcome;
  }
  const image = outcome.value;
  return {
    settled: true, ok: true,
    keys: Object.keys(image),
    name: image.name, mime: image.mime,
    base64Length: image.base64.length,
    base64Head: image.base64.slice(0, 64),
    base64Tail: image.base64.slice(-64),
    dataUrlIsWhole: image.dataUrl === 'data:' + image.mime + ';base64,' + image.base64,
  };
}

whenLoaded(async () => {
  await report('home', {folder: PICKER_FOLDER});
  for (const step of PICKER_STEPS) {
    report(step + '-asked', {});
    const outcome = await settleWithin(window.__VOSTREL_DESKTOP__.pickAdImage(), 60000);
    if (outcome.settled && outcome.ok && outcome.value !== null) {
      outcome.keys = Object.keys(outcome.value);
    }
    report(step, summary(outcome));
  }
});
