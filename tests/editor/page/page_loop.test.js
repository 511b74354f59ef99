// The page's start-up script without a browser: what it posts to its parent
// (ready, meters requests across pauses in the animation frames) and how it
// applies the plug-in's messages, with the page's real CBOR codec and merge
// rules and a stand-in for the rendering.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { htmlDirectory, inlineScripts } = require('./page_script.js');

function runScript(context, name) {
  const filename = path.join(htmlDirectory, name);
  vm.runInContext(fs.readFileSync(filename, 'utf8'), context, { filename });
}

// A page context: its clock, its animation frames and timers, what it posts
// and what its state object is asked to merge.
function startPage() {
  const page = { clock: 0, frames: [], timers: new Map(), posted: [], merged: [], listeners: {} };
  let nextTimer = 1;
  const context = vm.createContext({
    console: { log() {} },
    performance: { now: () => page.clock },
    requestAnimationFrame: (callback) => page.frames.push(callback),
    document: { body: {} },
    setTimeout: (callback, ms) => {
      page.timers.set(nextTimer, { at: page.clock + ms, callback });
      return nextTimer++;
    },
    clearTimeout: (id) => page.timers.delete(id),
    TextEncoder,
    TextDecoder,
    URL,
  });
  context.window = context;
  context.addEventListener = (type, listener) => (page.listeners[type] = listener);
  runScript(context, 'cbor.min.js');
  runScript(context, 'pravok-bundle.min.js');
  context.parent = { postMessage: (data) => page.posted.push(context.CBOR.decode(data)) };
  // `page.edit` sends an edit at once; `page.write` leaves it in the batch
  // the state sends later, or when asked to send it now.
  let batch = null;
  context.Pravok.replace = () => ({
    trackMerges: (listener) => (page.edit = listener),
    merge: (merge) => page.merged.push(merge),
    deliverNow: () => {
      if (batch !== null) page.edit(batch);
      batch = null;
    },
  });
  page.write = (merge) => (batch = merge);
  vm.runInContext(inlineScripts().at(-1), context, { filename: 'index.html' });

  // Time passes by `ms`: the timers due run, then the frame's callbacks,
  // which a hidden page gets none of.
  page.frame = (ms) => {
    page.clock += ms;
    for (const [id, timer] of [...page.timers].sort((a, b) => a[1].at - b[1].at)) {
      if (timer.at > page.clock) continue;
      page.timers.delete(id);
      timer.callback();
    }
    if (context.document.hidden) return;
    const due = page.frames;
    page.frames = [];
    for (const callback of due) callback(page.clock);
  };
  page.hide = (hidden) => (context.document.hidden = hidden);
  page.receive = (value) => page.listeners.message({ data: context.CBOR.encode(value) });
  page.meters = () => page.posted.filter((message) => Array.isArray(message) && message[0] === 'meters');
  return page;
}

const json = (value) => JSON.stringify(value);

test('the page says ready first, then asks for meters about every 200 ms', () => {
  const page = startPage();
  assert.deepEqual(page.posted, ['ready']);
  for (let i = 0; i < 5; i++) page.frame(16);
  assert.equal(page.meters().length, 0);
  for (let i = 0; i < 3; i++) page.frame(16);
  assert.equal(page.meters().length, 1, 'the first request after about 100 ms');
  for (let i = 0; i < 600; i++) page.frame(16);
  const meters = page.meters();
  assert.ok(meters.length >= 40 && meters.length <= 50, String(meters.length));
  const [name, interval, hold] = meters[meters.length - 1];
  assert.equal(name, 'meters');
  assert.ok(Math.abs(interval - 0.016) < 0.001, 'the interval settles on the frame duration: ' + interval);
  assert.equal(hold, 0.3);
});

test('a long pause in the animation frames keeps the meters interval bounded', () => {
  for (const pauseMs of [1500, 30000, 3.6e6]) {
    const page = startPage();
    for (let i = 0; i < 300; i++) page.frame(16);
    page.frame(pauseMs);
    assert.equal(page.meters().length, 1 + Math.floor((300 * 16 - 100) / 200), 'asks again at once after the pause');
    for (let i = 0; i < 300; i++) page.frame(16);
    for (const [, interval] of page.meters()) {
      assert.ok(interval > 0 && interval <= 1, `pause ${pauseMs} ms: interval ${interval}`);
    }
    const last = page.meters().pop()[1];
    assert.ok(Math.abs(last - 0.016) < 0.001, `pause ${pauseMs} ms: settles again, ${last}`);
  }
});

test('frames that come slowly give an interval of at most a second', () => {
  const page = startPage();
  for (let i = 0; i < 50; i++) page.frame(999);
  for (const [, interval] of page.meters()) assert.ok(interval > 0 && interval <= 1, String(interval));
  assert.ok(page.meters().pop()[1] > 0.9);
});

test('a still page asks for meters at the same pace from a timer, until a message brings its frames back', () => {
  const page = startPage();
  // Long enough for the frame duration to settle; no message comes.
  for (let i = 0; i < 900; i++) page.frame(16);
  assert.equal(page.frames.length, 0, 'a still page asks for no frame');
  const settled = page.meters().at(-1)[1];
  assert.ok(Math.abs(settled - 0.016) < 0.0001, String(settled));
  const before = page.meters().length;
  for (let i = 0; i < 10; i++) page.frame(200);
  const still = page.meters().slice(before);
  assert.ok(still.length >= 9 && still.length <= 11, String(still.length));
  for (const message of still) assert.equal(json(message), json(['meters', settled, 0.3]));

  page.receive(['meters', { analysisSpectrum: { energy: [] } }]);
  for (let i = 0; i < 60; i++) {
    page.frame(16);
    assert.ok(page.frames.length > 0, 'the frames run again');
  }
  const woken = page.meters().slice(before + still.length);
  assert.ok(woken.length >= 4 && woken.length <= 5, String(woken.length));
  for (const [, interval] of woken) assert.ok(Math.abs(interval - settled) < 0.0001, String(interval));
});

test('a still page that is hidden asks for no meters until it is shown', () => {
  const page = startPage();
  for (let i = 0; i < 900; i++) page.frame(16);
  const before = page.meters().length;
  page.hide(true);
  for (let i = 0; i < 20; i++) page.frame(200);
  assert.equal(page.meters().length, before, 'a hidden page asked for meters');
  page.hide(false);
  page.frame(16);
  assert.equal(page.meters().length, before + 1, 'asks again at once when shown');
  assert.ok(Math.abs(page.meters().at(-1)[1] - 0.016) < 0.0001, 'the pause measures no frame');
});

test('messages that arrive between two frames are applied together at the next frame', () => {
  const page = startPage();
  page.receive({ name: 'Octaver', block: { p: { value: 1, text: '1' } } });
  page.receive(['state', { block: { p: { value: 2 } } }]);
  page.receive(['meters', { analysisSpectrum: { energy: [] } }]);
  assert.equal(page.merged.length, 0);
  page.frame(16);
  assert.equal(json(page.merged), json([
    { name: 'Octaver', block: { p: { value: 2, text: '1' } }, analysisSpectrum: { energy: [] } },
  ]));
  page.receive({ name: 'Swell' });
  page.frame(16);
  assert.equal(json(page.merged[1]), json({ name: 'Swell' }));
});

test('messages that hold no merge map change nothing', () => {
  const page = startPage();
  for (const value of ['ready', 5, null, ['state'], ['state', 'text'], [1, [2]]]) page.receive(value);
  page.frame(16);
  assert.deepEqual(page.merged, []);
  assert.throws(() => page.listeners.message({ data: 'not a buffer' }));
  assert.throws(() => page.listeners.message({ data: Uint8Array.of(0x63, 0x61).buffer }), { message: 'end of CBOR' });
  page.receive({ name: 'Swell' });
  page.frame(16);
  assert.equal(json(page.merged), json([{ name: 'Swell' }]));
});

// Plain objects of the test's realm, for comparing what the page merged.
const plain = (value) => JSON.parse(JSON.stringify(value));

test('until the plug-in has answered every edit, what it says of the entries the page wrote is held back', () => {
  const page = startPage();
  page.edit({ block: { p: { rangeUnit: 1 } } });
  page.edit({ block: { p: { rangeUnit: 0 } } });
  assert.deepEqual(plain(page.posted.slice(1)), [{ block: { p: { rangeUnit: 1 } } }, { block: { p: { rangeUnit: 0 } } }]);
  // The first edit's path message and answer arrive after the second edit:
  // the position they bring back stays out, the rest is shown.
  page.receive({ block: { p: { rangeUnit: 1, text: '1' } } });
  page.receive(['state', { block: { p: { rangeUnit: 1, text: '1' }, q: { value: 3 } } }]);
  page.frame(16);
  assert.deepEqual(plain(page.merged), [{ block: { p: { text: '1' }, q: { value: 3 } } }]);
  // The second edit's answer is the last: it is applied whole.
  page.receive({ block: { p: { rangeUnit: 0, text: '0' } } });
  page.receive(['state', { block: { p: { rangeUnit: 0.000000000001, text: '0' } } }]);
  page.frame(16);
  assert.deepEqual(plain(page.merged[1]), { block: { p: { text: '0', rangeUnit: 0.000000000001 } } });
  // What follows is news, applied whole: here a change the host made.
  page.receive({ block: { p: { rangeUnit: 0.25 } } });
  page.frame(16);
  assert.deepEqual(plain(page.merged[2]), { block: { p: { rangeUnit: 0.25 } } });
  assert.equal(page.timers.size, 0);
});

test('an edit made while a message waits for the frame keeps its value over it', () => {
  const page = startPage();
  page.receive(['state', { block: { p: { value: 0, text: '0' } } }]);
  page.edit({ block: { p: { value: 1 } } });
  page.receive({ block: { p: { value: 2, text: '2' } } });
  page.frame(16);
  assert.deepEqual(plain(page.merged), [{ block: { p: { text: '2' } } }]);
  // The answer to the edit releases the newest value held back, under itself.
  page.receive(['state', { block: { p: { text: '1' } } }]);
  page.frame(16);
  assert.deepEqual(plain(page.merged[1]), { block: { p: { value: 2, text: '1' } } });
});

test('an edit still waiting to be sent when a message is applied keeps its value over it', () => {
  const page = startPage();
  page.edit({ block: { p: { rangeUnit: 1 } } });
  page.write({ block: { p: { rangeUnit: 0 } } });
  page.receive(['state', { block: { p: { rangeUnit: 1, text: '1' } } }]);
  page.frame(16);
  assert.deepEqual(plain(page.posted.at(-1)), { block: { p: { rangeUnit: 0 } } });
  assert.deepEqual(plain(page.merged), [{ block: { p: { text: '1' } } }]);
});

test('a grab or a release alone waits for no answer', () => {
  const page = startPage();
  page.edit({ block: { p: { gesture: true } } });
  page.receive({ block: { p: { rangeUnit: 0.25, gesture: false } } });
  page.frame(16);
  assert.deepEqual(plain(page.merged), [{ block: { p: { rangeUnit: 0.25, gesture: false } } }]);
});

test('an edit the plug-in never answers holds back what it says for 2 s after the last edit', () => {
  const page = startPage();
  page.edit({ block: { p: { rangeUnit: 0.4 } } });
  page.frame(100);
  page.edit({ block: { p: { rangeUnit: 0.5 } } });
  page.receive({ block: { p: { rangeUnit: 0.7, text: '7' } } });
  page.frame(16);
  page.frame(1900);
  assert.deepEqual(plain(page.merged), [{ block: { p: { text: '7' } } }]);
  page.frame(100);
  assert.deepEqual(plain(page.merged[1]), { block: { p: { rangeUnit: 0.7 } } });
  assert.equal(page.timers.size, 0);
  // Nothing is held any more.
  page.receive(['state', { block: { p: { rangeUnit: 0.1 } } }]);
  page.frame(16);
  assert.deepEqual(plain(page.merged[2]), { block: { p: { rangeUnit: 0.1 } } });
});
