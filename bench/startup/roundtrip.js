// Page-to-native round trips, timed in the page. In the application each call is
// __VOSTREL_INTERNALS__.invoke(command), where window.__ROUNDTRIP__ (set by the page that loads
// this script) names the command of the sequential calls, that of a second series of sequential
// calls ('also', none when it names none) and that of the concurrent ones ('plugin:app|version'
// when it names none); in the bare GTK + WebKitGTK program it is
// webkit.messageHandlers.echo.postMessage('"0.2.2"'), which that program answers with the same
// text. After a warm-up, sequential calls are timed one by one with performance.now() (20 µs
// steps only when the page is cross-origin isolated, which run_roundtrip.py arranges), then
// many calls are made at once and every promise is checked to settle exactly once. The figures
// are posted as JSON to /bench/report on this page's own origin.
'use strict';
(function () {
  const WARM_UP = 50;
  const SEQUENTIAL = 2000;
  const CONCURRENT = 10000;
  const CONCURRENT_TIMEOUT_MS = 60000;
  const SETTLE_MS = 1500; // lets the engine finish the first paint before anything is timed

  const internals = window.__VOSTREL_INTERNALS__;
  const messages = window.webkit && window.webkit.messageHandlers;
  const chosen = window.__ROUNDTRIP__ || {};
  const commands = {
    sequential: chosen.sequential || 'plugin:app|version',
    also: chosen.also || null,
    concurrent: chosen.concurrent || chosen.sequential || 'plugin:app|version',
  };
  let transport = null;
  let call = null;      // the sequential calls'
  let callAlso = null;  // the second series' (the echo again in the bare program)
  let callMany = null;  // the concurrent calls'
  let answerIsRight = null;
  if (internals && typeof internals.invoke === 'function') {
    transport = 'invoke';
    call = () => internals.invoke(commands.sequential);
    callAlso = commands.also ? () => internals.invoke(commands.also) : null;
    callMany = () => internals.invoke(commands.concurrent);
    // A version text, or an update status record: anything but nothing.
    answerIsRight = (value) => value !== undefined && value !== null && value !== '';
  } else if (messages && messages.echo) {
    const text = '"0.2.2"';
    transport = 'echo';
    call = () => messages.echo.postMessage(text);
    callMany = call;
    callAlso = call;
    answerIsRight = (value) => value === text;
  }

  function post(result) {
    const body = Object.assign({
      transport: transport,
      commands: transport === 'invoke' ? commands : null,
      href: location.href,
      crossOriginIsolated: self.crossOriginIsolated === true,
    }, result);
    return fetch('/bench/report', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify(body),
    });
  }

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // The smallest step performance.now() takes here, in milliseconds.
  function timerStep() {
    let step = Infinity;
    for (let i = 0; i < 200; ++i) {
      const start = performance.now();
      let next = start;
      while (next === start) next = performance.now();
      step = Math.min(step, next - start);
    }
    return step;
  }

  // Nearest-rank percentile of sorted values.
  function percentile(sorted, fraction) {
    const rank = Math.max(1, Math.ceil(fraction * sorted.length));
    return sorted[rank - 1];
  }

  async function sequential(call) {
    let firstAnswer;
    for (let i = 0; i < WARM_UP; ++i) {
      const value = await call();
      if (i === 0) firstAnswer = value;
      if (!answerIsRight(value)) throw new Error('warm-up call answered ' + JSON.stringify(value));
    }
    const samples = new Float64Array(SEQUENTIAL);
    for (let i = 0; i < SEQUENTIAL; ++i) {
      const start = performance.now();
      await call();
      samples[i] = performance.now() - start;
    }
    const sorted = Array.from(samples).sort((a, b) => a - b);
    const sum = sorted.reduce((total, value) => total + value, 0);
    return {
      answer: firstAnswer,
      count: SEQUENTIAL,
      p50_ms: percentile(sorted, 0.5),
      p99_ms: percentile(sorted, 0.99),
      mean_ms: sum / sorted.length,
      min_ms: sorted[0],
      max_ms: sorted[sorted.length - 1],
      samples_ms: Array.from(samples),
    };
  }

  // All calls at once; each promise's settlements are counted by index, so a call answered
  // twice, answered wrongly or never answered shows in the figures.
  function concurrent() {
    const settlements = new Uint8Array(CONCURRENT);
    let settled = 0;
    let resolved = 0;
    let rejected = 0;
    let wrong = 0;
    let threw = 0;
    let again = 0;
    let wallMs = null;
    let target = CONCURRENT;  // less the calls that threw, once they are all made
    let allSettled;
    const done = new Promise((resolve) => { allSettled = resolve; });
    const start = performance.now();
    const settle = (index, ok, value) => {
      if (settlements[index]++ > 0) {
        ++again;
        return;
      }
      if (ok) {
        ++resolved;
        if (!answerIsRight(value)) ++wrong;
      } else {
        ++rejected;
      }
      if (++settled === target) {
        wallMs = performance.now() - start;
        allSettled();
      }
    };
    for (let i = 0; i < CONCURRENT; ++i) {
      let promise;
      try {
        promise = callMany();
      } catch (error) {
        ++threw;
        continue;
      }
      promise.then((value) => settle(i, true, value), (error) => settle(i, false, error));
    }
    // Answers arrive as tasks after this one, so none has been counted yet.
    target = CONCURRENT - threw;
    if (target === 0) allSettled();
    const timeout = sleep(CONCURRENT_TIMEOUT_MS);
    // A moment more after the last settlement, so that a late second answer is counted too.
    return Promise.race([done.then(() => sleep(200)), timeout]).then(() => ({
      count: CONCURRENT,
      settled: settled,
      resolved: resolved,
      rejected: rejected,
      wrong_answers: wrong,
      threw: threw,
      settled_again: again,
      pending: CONCURRENT - threw - settled,
      wall_ms: wallMs,
      calls_per_second: wallMs ? CONCURRENT / (wallMs / 1000) : null,
      exactly_once: threw === 0 && settled === CONCURRENT && again === 0,
    }));
  }

  async function run() {
    if (!call) {
      await post({error: 'neither __VOSTREL_INTERNALS__.invoke nor webkit.messageHandlers.echo ' +
                        'exists in this page'});
      return;
    }
    try {
      await sleep(SETTLE_MS);
      const step = timerStep();
      const timed = await sequential(call);
      const also = callAlso ? await sequential(callAlso) : null;
      const many = await concurrent();
      await post({timer_step_ms: step, sequential: timed, also: also, concurrent: many});
    } catch (error) {
      await post({error: String(error && error.stack ? error.stack : error)});
    }
  }

  if (document.readyState === 'complete') {
    setTimeout(run, 0);
  } else {
    window.addEventListener('load', () => setTimeout(run, 0));
  }
})();
