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

// A page context: its clock, its animation frames, what it posts and what
// its state object is asked to merge.
function startPage() {
  const page = { clock: 0, frames: [], posted: [], merged: [], listeners: {} };
  const context = vm.createContext({
    console: { log() {} },
    performance: { now: () => page.clock },
    requestAnimationFrame: (callback) => page.frames.push(callback),
    document: { body: {} },
    setTimeout,
    clearTimeout,
    TextEncoder,
    TextDecoder,
    URL,
  });
  context.window = context;
  context.addEventListener = (type, listener) => (page.listeners[type] = listener);
  runScript(context, 'cbor.min.js');
  runScript(context, 'pravok-bundle.min.js');
  context.parent = { postMessage: (data) => page.posted.push(context.CBOR.decode(data)) };
  context.Pravok.replace = () => ({ trackMerges() {}, merge: (merge) => page.merged.push(merge) });
  vm.runInContext(inlineScripts().at(-1), context, { filename: 'index.html' });

  page.frame = (ms) => {
    page.clock += ms;
    const due = page.frames;
    page.frames = [];
    for (const callback of due) callback(page.clock);
  };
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
