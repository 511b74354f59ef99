// The parts of the page's UI library that run without a browser: merge
// patches, the tracking of writes into merge maps, and the pointer, wheel
// and key rules of the interaction attributes (on a stand-in element).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScript, nextTask, trackedState } = require('./page_script.js');

const Pravok = loadPageScript('pravok-bundle.min.js').Pravok;

function map(entries) {
  return Object.assign(Object.create(null), entries);
}

// JSON text of a value, so that objects with and without prototype compare
// by their entries alone.
const json = (value) => JSON.stringify(value);

test('merge.apply follows JSON merge patch', () => {
  const cases = [
    ['null removes an entry', { a: 1, b: 2 }, { a: null }, { b: 2 }],
    ['null where the entry is missing adds nothing', { a: 1 }, { b: null }, { a: 1 }],
    ['maps merge key by key', { a: { x: 1, y: 2 } }, { a: { y: 3, z: 4 } }, { a: { x: 1, y: 3, z: 4 } }],
    ['an array replaces an array', { a: [1, 2, 3] }, { a: [4] }, { a: [4] }],
    ['an array replaces a map', { a: { x: 1 } }, { a: [1] }, { a: [1] }],
    ['a map over a number becomes the value unchanged', { a: 1 }, { a: { x: null, y: 2 } }, { a: { x: null, y: 2 } }],
    ['a number replaces a map', { a: { x: 1 } }, { a: 5 }, { a: 5 }],
  ];
  for (const [name, target, patch, expected] of cases) {
    assert.equal(json(Pravok.merge.apply(target, patch)), json(expected), name);
  }
});

test('merge.apply changes the target in place and replaces typed arrays whole', () => {
  const hz = Float32Array.of(100, 200);
  const target = { spectrum: { hz, energy: [Float32Array.of(1, 2)] } };
  const newHz = Float32Array.of(50);
  assert.equal(Pravok.merge.apply(target, { spectrum: { hz: newHz } }), target);
  assert.equal(target.spectrum.hz, newHz);
  assert.equal(target.spectrum.energy.length, 1);
});

test('merge.apply gives the patch itself when either side is no map', () => {
  assert.equal(Pravok.merge.apply({ a: 1 }, 'text'), 'text');
  const patch = { a: 1 };
  assert.equal(Pravok.merge.apply([1], patch), patch);
});

test('merge.apply never reaches a prototype through a "__proto__" key', () => {
  const patch = JSON.parse('{"__proto__": {"polluted": true}, "a": {"__proto__": {"polluted": true}}}');
  const target = { a: {} };
  Pravok.merge.apply(target, patch);
  assert.equal({}.polluted, undefined);
  assert.equal(Object.getPrototypeOf(target), Object.prototype);
  assert.equal(Object.getPrototypeOf(target.a), Object.prototype);
  assert.equal(target.a.__proto__.polluted, true, 'kept as an own entry');
});

test('writes during one task leave as one merge map holding their paths', async () => {
  const { state, merges } = trackedState({ name: '...', engineConfig: { latencyMs: { rangeUnit: 0.5, gesture: false } } });
  const latency = state.data.engineConfig.latencyMs;
  latency.gesture = true;
  latency.rangeUnit = 0.25;
  state.data.name = 'Octaver';
  assert.equal(merges.length, 0, 'nothing leaves before the task ends');
  await nextTask();
  assert.equal(merges.length, 1);
  assert.equal(json(merges[0]), json({ engineConfig: { latencyMs: { gesture: true, rangeUnit: 0.25 } }, name: 'Octaver' }));
  assert.equal(Pravok.getRaw(state.data).engineConfig.latencyMs.rangeUnit, 0.25);
});

test('a later write of an entry in the same task wins', async () => {
  // A dial's second press: gesture up and down again, then the default.
  const { state, merges } = trackedState({ p: { value: 3, defaultValue: 10, gesture: false } });
  const param = state.data.p;
  const privateUnit = Symbol('unit');
  param.gesture = true;
  param[privateUnit] = 0.4;
  param.value = param.defaultValue;
  param.gesture = false;
  await nextTask();
  assert.equal(json(merges), json([{ p: { gesture: false, value: 10 } }]));
  assert.equal(param[privateUnit], 0.4, 'symbol keys are stored but never reported');
});

test('writing what an entry already holds, or a symbol key, reports nothing', async () => {
  const { state, merges } = trackedState({ p: { value: 3, text: 'x', off: NaN } });
  state.data.p.value = 3;
  state.data.p.text = 'x';
  state.data.p.off = NaN;
  state.data.p.missing = undefined;
  delete state.data.p.absent;
  state.data.p[Symbol('private')] = 1;
  await nextTask();
  assert.deepEqual(merges, []);
});

test('send reports its write at once after the writes before it, even a write that changes nothing', async () => {
  const { state, merges } = trackedState({ p: { gesture: true, rangeUnit: 0.5 } });
  const param = state.data.p;
  param.rangeUnit = 0.6;
  Pravok.send(param, 'gesture', true);
  assert.equal(json(merges), json([{ p: { rangeUnit: 0.6, gesture: true } }]));
  param.rangeUnit = 0.7;
  Pravok.send(param, 'gesture', false);
  param.rangeUnit = 0.8;
  assert.equal(merges.length, 2, 'a later write of the task does not fold into a sent one');
  await nextTask();
  assert.equal(json(merges.slice(1)), json([{ p: { rangeUnit: 0.7, gesture: false } }, { p: { rangeUnit: 0.8 } }]));
  assert.throws(() => Pravok.send({ gesture: true }, 'gesture', false), TypeError);
});

test('removing an entry reports it as null', async () => {
  const { state, merges } = trackedState({ a: 1, b: 2 });
  state.data.a = null;
  delete state.data.b;
  await nextTask();
  assert.equal(json(merges), json([{ a: null, b: null }]));
  assert.equal(json(Pravok.getRaw(state.data)), '{}');
});

test('an object written over an object reports what differs between them', async () => {
  const { state, merges } = trackedState({ block: { a: 1, b: 2, c: 3 }, n: 1 });
  state.data.block = { a: 1, b: 5, d: 4 };
  state.data.n = { fresh: true };
  await nextTask();
  assert.equal(json(merges), json([{ block: { b: 5, d: 4, c: null }, n: { fresh: true } }]));
  assert.deepEqual(Object.keys(merges[0].block), ['b', 'd', 'c'], 'the replace mark is no text key');
});

test('state.merge applies a merge without reporting it, and ignores what is no map', async () => {
  const { state, merges } = trackedState({ name: '...' });
  state.merge(map({ name: 'Swell', block: map({ p: map({ value: 1 }) }) }));
  state.merge('ready');
  state.merge([1, 2]);
  await nextTask();
  assert.deepEqual(merges, []);
  assert.equal(json(Pravok.getRaw(state.data)), json({ name: 'Swell', block: { p: { value: 1 } } }));
  state.data.block.p.value = 2;
  await nextTask();
  assert.equal(json(merges), json([{ block: { p: { value: 2 } } }]));
});

test('getRaw gives the object behind a proxy and any other value itself', () => {
  const data = { nested: { x: 1 } };
  const { state } = trackedState(data);
  assert.equal(Pravok.getRaw(state.data), data);
  assert.equal(Pravok.getRaw(state.data.nested), data.nested);
  assert.notEqual(state.data.nested, data.nested);
  assert.equal(Pravok.getRaw(5), 5);
  assert.equal(Pravok.getRaw(null), null);
});

// A stand-in for an element: listeners, classes and a tab index.
function interactiveElement() {
  const listeners = {};
  const classes = new Set();
  return {
    classes,
    tabIndex: -1,
    style: {},
    classList: {
      add: (...names) => names.forEach((name) => classes.add(name)),
      remove: (...names) => names.forEach((name) => classes.delete(name)),
    },
    hasAttribute: () => false,
    focus() {},
    setPointerCapture() {},
    addEventListener(type, listener) {
      (listeners[type] ||= []).push(listener);
    },
    fire(type, fields = {}) {
      const event = standInEvent(fields);
      this.deliver(type, event);
      return event;
    },
    deliver(type, event) {
      for (const listener of listeners[type] || []) listener(event);
    },
  };
}

function standInEvent(fields) {
  return { button: 0, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, pointerId: 1,
    deltaX: 0, deltaY: 0, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; }, ...fields };
}

// The window's wheel listeners, before and after the elements' own, as the
// library adds them to the global object.
const windowWheel = { capture: [], bubble: [] };
globalThis.addEventListener = (type, listener, options) => {
  if (type === 'wheel') windowWheel[options?.capture ? 'capture' : 'bubble'].push(listener);
};

// One wheel event over `element` (null: over the page), through the window's
// capture listeners, the element's and the window's others.
function wheelOver(element, fields = {}) {
  const event = standInEvent(fields);
  for (const listener of windowWheel.capture) listener(event);
  element?.deliver('wheel', event);
  for (const listener of windowWheel.bubble) listener(event);
  return event;
}

// Runs `body` with performance.now() reading the given clock.
function withClock(body) {
  const clock = { ms: 1000 };
  const realNow = performance.now;
  performance.now = () => clock.ms;
  try {
    body(clock);
  } finally {
    performance.now = realNow;
  }
}

test('press counts presses that follow each other within 300 ms', () => {
  withClock((clock) => {
    const element = interactiveElement();
    const counts = [];
    Pravok.global.attributes.press(element, (count) => counts.push(count));
    for (const at of [0, 250, 650, 900, 1150]) {
      clock.ms = 1000 + at;
      element.fire('pointerdown');
      element.fire('pointerup');
    }
    assert.deepEqual(counts, [1, 2, 1, 2, 3]);
    assert.ok(element.classes.has('interaction-has-press'));
    assert.equal(element.tabIndex, 0);
  });
});

test('press reports once until release and takes Enter and Space but no Ctrl-click', () => {
  withClock(() => {
    const element = interactiveElement();
    const calls = [];
    Pravok.global.attributes.press(element, (count, event) => calls.push(event.key || 'pointer'));
    element.fire('pointerdown');
    assert.ok(element.classes.has('interaction-press'));
    element.fire('pointerdown');
    element.fire('keydown', { key: 'Enter' });
    element.fire('pointerup');
    assert.ok(!element.classes.has('interaction-press'));
    element.fire('pointerdown', { ctrlKey: true });
    element.fire('pointerdown', { button: 2 });
    element.fire('keydown', { key: ' ' });
    element.fire('keyup', { key: ' ' });
    element.fire('keydown', { key: 'Enter' });
    element.fire('blur');
    assert.deepEqual(calls, ['pointer', ' ', 'Enter']);
  });
});

test('unpress reports each release of a press with the seconds held', () => {
  withClock((clock) => {
    const element = interactiveElement();
    const held = [];
    Pravok.global.attributes.unpress(element, (event, seconds) => held.push(seconds));
    element.fire('pointerdown');
    clock.ms += 1500;
    element.fire('pointerup');
    element.fire('pointerup');
    element.fire('keydown', { key: 'Enter' });
    clock.ms += 250;
    element.fire('blur');
    element.fire('keydown', { key: ' ' });
    clock.ms += 500;
    element.fire('keyup', { key: ' ' });
    element.fire('pointerdown', { ctrlKey: true });
    element.fire('pointerup');
    assert.deepEqual(held, [1.5, 0.25, 0.5]);
  });
});

test('move reports drags in page pixels and keys as steps, scaled by the modifiers', () => {
  const element = interactiveElement();
  const moves = [];
  Pravok.global.attributes.move(element, (dx, dy) => moves.push([dx, dy]));
  element.fire('pointermove', { pageX: 5, pageY: 5 });
  element.fire('pointerdown', { pageX: 10, pageY: 20 });
  assert.ok(element.classes.has('interaction-move'));
  element.fire('pointermove', { pageX: 12, pageY: 50 });
  element.fire('pointermove', { pageX: 12, pageY: 40, shiftKey: true });
  element.fire('pointerup');
  element.fire('pointermove', { pageX: 0, pageY: 0 });
  assert.deepEqual(moves, [[2, 30], [0, -1]]);
  assert.equal(element.style.touchAction, 'none');

  moves.length = 0;
  const cases = [
    [{ key: 'ArrowUp' }, [0, -15]],
    [{ key: 'ArrowDown', ctrlKey: true }, [0, 1.5]],
    [{ key: 'ArrowLeft' }, [-15, 0]],
    [{ key: 'ArrowRight', altKey: true }, [Infinity, 0]],
    [{ key: 'PageUp' }, [0, -Infinity]],
    [{ key: 'PageDown' }, [0, Infinity]],
    [{ key: 'Home' }, [-Infinity, 0]],
    [{ key: 'End' }, [Infinity, 0]],
  ];
  for (const [fields] of cases) assert.ok(element.fire('keydown', fields).defaultPrevented);
  element.fire('keydown', { key: 'a' });
  assert.deepEqual(moves, cases.map(([, step]) => step));
});

test('scroll passes the wheel deltas on and keeps the wheel from scrolling the page', () => {
  withClock((clock) => {
    const element = interactiveElement();
    const turns = [];
    Pravok.global.attributes.scroll(element, (dx, dy) => turns.push([dx, dy]));
    assert.ok(wheelOver(element, { deltaX: 0, deltaY: 100 }).defaultPrevented);
    clock.ms += 20;
    wheelOver(element, { deltaX: 3, deltaY: -40, ctrlKey: true });
    clock.ms += 20;
    wheelOver(element, { deltaX: 0, deltaY: -1, metaKey: true });
    assert.deepEqual(turns, [[0, 100], [0.30000000000000004, -4], [0, -Infinity]]);
  });
});

// A page that scrolls moves its controls under a still pointer: a wheel
// gesture (events less than 250 ms apart) stays with what it started on.
test('a wheel gesture that starts as a scroll keeps scrolling; a control takes only one that starts on it', () => {
  withClock((clock) => {
    const a = interactiveElement();
    const b = interactiveElement();
    const turned = [];
    Pravok.global.attributes.scroll(a, () => turned.push('a'));
    Pravok.global.attributes.scroll(b, () => turned.push('b'));
    // [ms after the previous event, over (null: the page), who takes it (null: the page scrolls)]
    const steps = [
      [1000, null, null],
      [40, a, null], // a slid under the pointer
      [200, b, null],
      [300, a, 'a'], // a pause: a new gesture, on a
      [40, null, 'a'], // the pointer left a
      [240, b, 'a'],
      [251, b, 'b'],
      [251, null, null],
      [10, b, null],
    ];
    for (const [index, [after, over, taker]] of steps.entries()) {
      clock.ms += after;
      turned.length = 0;
      const event = wheelOver(over, { deltaY: 100 });
      assert.deepEqual(turned, taker ? [taker] : [], `step ${index}`);
      assert.equal(event.defaultPrevented, taker !== null, `step ${index}: the page scrolls`);
    }
  });
});
