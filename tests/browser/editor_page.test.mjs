// The editor page of three effects in a real browser, against the built
// plug-in: what it shows, how its controls change the plug-in's parameters,
// how it follows the host, its meters, and its robustness to bad messages.
// Shown by the host, and for one effect also in the plug-in's own web view,
// where the main paths run again through its bridge script.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { isStepped, openEditor } from './editor_harness.mjs';
import { decodeCbor } from './cbor_decode.mjs';
import { eventually, sleep } from './polling.mjs';

// A drag, a wheel turn or a key moves a dial by pixels / 250 of its range.
const PIXELS_PER_RANGE = 250;
// Pointer positions may be rounded to whole pixels on their way to the page.
const ONE_PIXEL = 1 / PIXELS_PER_RANGE;
// Two presses closer than this are a double press.
const DOUBLE_PRESS_MS = 300;

// Per effect: a dial whose default sits inside its range, and a stepper
// whose default is below its highest value.
const octaver = { tail: 'octaver', dial: 'mix', stepper: 'iterations' };
const effects = [
  octaver,
  { tail: 'pitch-shifter-layer1', dial: 'tonality limit', stepper: 'semitones' },
  { tail: 'frequency-snap', dial: 'max', stepper: 'mode' },
];

// Every test on the host's route; on the own view's route, the ones its
// bridge changes: start-up, an edit, the host's changes, meters, bad messages.
const suites = [
  ...effects.map((effect) => ({ ...effect, route: 'host' })),
  { ...octaver, route: 'view', only: new Set(['start', 'drag', 'follow', 'meters', 'malformed', 'bridge']) },
];
// The test of the own view's bridge itself runs on that route alone.
const viewOnly = new Set(['bridge']);

const isBlock = (value) => value !== null && typeof value === 'object' && !ArrayBuffer.isView(value)
  && !Array.isArray(value) && value.$type === undefined;

// The blocks (by name, nested ones included) of a page view, in order.
function blockNames(view) {
  return Object.values(view).filter(isBlock).flatMap((block) => [block.name, ...blockNames(block)]);
}

// The last page object of the parameter `name` in the plug-in's messages.
function latestPageObject(messages, name) {
  let found = null;
  const search = (value) => {
    if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value)) return;
    if (value.$type !== undefined && value.name === name) found = value;
    else Object.values(value).forEach(search);
  };
  messages.forEach((bytes) => search(decodeCbor(bytes)));
  return found;
}

// The page objects of one type in a page view, in the order the page shows them.
function pageObjects(view, type) {
  return Object.values(view).flatMap((value) => (isBlock(value) ? pageObjects(value, type)
    : value?.$type === type ? [value] : []));
}

const METERS = [0x82, 0x66, ...Buffer.from('meters')];
const READY = [0x65, ...Buffer.from('ready')];
const startsWith = (bytes, prefix) => prefix.every((b, i) => bytes[i] === b);

for (const { tail, dial, stepper, route, only } of suites) {
  describe(`the editor of ${tail} (${route === 'host' ? 'shown by the host' : 'in its own view'})`, () => {
    let editor;
    let view; // the entire state the plug-in sent after "ready"
    // The test named by `key`, when the suite runs it.
    const maybeTest = (key, name, body) => {
      if (only ? only.has(key) : !viewOnly.has(key)) test(name, body);
    };

    // The dial or stepper of a parameter: the n-th control of its kind.
    const control = (name) => {
      const param = editor.param(name);
      const kind = isStepped(param) ? '.param-stepped' : '.param-range';
      const index = editor.params.filter((p) => isStepped(p) === isStepped(param)).indexOf(param);
      return editor.frame.locator(kind).nth(index);
    };
    const valueOf = (name) => editor.value(name);
    const settle = (name, expected, tolerance = 1e-9) =>
      eventually(() => valueOf(name), (v) => Math.abs(v - expected) <= tolerance);
    // The host changes a parameter and the page shows it: the plug-in's
    // message reaches the page at the next drain of its queue.
    const hostSets = async (name, value) => {
      const from = editor.sent.length;
      const changes = (await valueOf(name)) !== value;
      await editor.setValue(name, value);
      if (!changes) return;
      const object = await eventually(async () => latestPageObject(editor.sent.slice(from), name), Boolean);
      assert.ok(object, `the plug-in told the page nothing of ${name}`);
      const text = control(name).locator(isStepped(editor.param(name)) ? '.param-stepped-text' : '.param-range-text');
      assert.equal(await eventually(() => text.textContent(), (t) => t === object.text), object.text);
    };
    const reset = async (name) => {
      await hostSets(name, editor.param(name).default);
      await editor.reports();
    };

    before(async () => {
      editor = await openEditor(tail, { route });
      view = await editor.entireState();
    });

    after(async () => {
      if (editor) {
        await editor.screenshot(`${tail}-${route}`).catch(() => {});
        await editor.close();
      }
    });

    maybeTest('start', 'after "ready" it shows the name, a group per block, a control per parameter and the spectrum', async () => {
      assert.deepEqual(editor.posted[0], Buffer.from(READY));
      const frame = editor.frame;
      assert.equal((await frame.locator('#header').textContent()).trim(), view.name);
      assert.ok(editor.bridge.ready.name.endsWith(view.name.split(': ')[1]));

      const legends = await frame.locator('fieldset > legend').allTextContents();
      assert.deepEqual(legends.map((t) => t.trim()), blockNames(view));

      const ranges = editor.params.filter((p) => !isStepped(p));
      const steppeds = editor.params.filter(isStepped);
      assert.equal(await frame.locator('.param-range').count(), ranges.length);
      assert.equal(await frame.locator('.param-stepped').count(), steppeds.length);
      const dialNames = await frame.locator('.param-range-name').allTextContents();
      assert.deepEqual(dialNames.map((t) => t.trim()), ranges.map((p) => p.name));
      const stepperNames = await frame.locator('.param-stepped-name').allTextContents();
      assert.deepEqual(stepperNames.map((t) => t.trim()), steppeds.map((p) => p.name));
      for (const selector of ['.param-stepped-up', '.param-stepped-down'])
        assert.equal(await frame.locator(selector).count(), steppeds.length);

      assert.equal(await frame.locator('.plot').count(), 1);
      assert.equal(await frame.locator('.plot canvas').count(), 3);
    });

    maybeTest('roles', 'dials are sliders named by their parameter with its value text; step buttons are named', async () => {
      const frame = editor.frame;
      const ranges = editor.params.filter((p) => !isStepped(p));
      const sliders = frame.getByRole('slider');
      assert.equal(await sliders.count(), ranges.length);
      const objects = pageObjects(view, 'ParamRange');
      for (const [i, param] of ranges.entries()) {
        const object = objects[i];
        const slider = sliders.nth(i);
        assert.equal(await slider.getAttribute('aria-label'), param.name);
        assert.equal(await slider.getAttribute('aria-valuetext'), [object.text, object.textUnits].filter(Boolean).join(' '));
        assert.equal(await frame.getByRole('slider', { name: param.name, exact: true }).count(),
          ranges.filter((p) => p.name === param.name).length);
      }
      for (const param of editor.params.filter(isStepped)) {
        for (const direction of ['up', 'down'])
          assert.equal(await frame.getByRole('button', { name: `${param.name} ${direction}`, exact: true }).count(), 1);
      }
      // The value text follows the host.
      await hostSets(dial, 0.3);
      const object = latestPageObject(editor.sent, dial);
      assert.equal(await control(dial).getByRole('slider').getAttribute('aria-valuetext'),
        [object.text, object.textUnits].filter(Boolean).join(' '));
    });

    maybeTest('drag', 'dragging a dial moves its parameter by the pixels dragged', async () => {
      await reset(dial);
      const start = await valueOf(dial);
      const box = await control(dial).locator('.param-range-value').boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await editor.page.mouse.move(x, y);
      await editor.page.mouse.down();
      await editor.page.mouse.move(x, y - 25, { steps: 5 });
      await editor.page.mouse.move(x, y - 50, { steps: 5 });
      await editor.page.mouse.up();
      const moved = await settle(dial, start + 50 / PIXELS_PER_RANGE, ONE_PIXEL);
      assert.ok(Math.abs(moved - (start + 50 / PIXELS_PER_RANGE)) <= ONE_PIXEL, `${start} -> ${moved}`);

      // The plug-in's last word on the gesture is the release, so the page
      // starts the next drag with its gesture over.
      const settled = await eventually(async () => latestPageObject(editor.sent, dial), (o) => o.gesture === false);
      assert.equal(settled.gesture, false);
      // The next press must not make a double press of the first.
      await sleep(DOUBLE_PRESS_MS + 50);

      // Dragging far past the top stops at the end of the range.
      await editor.page.mouse.move(x, y);
      await editor.page.mouse.down();
      await editor.page.mouse.move(x, y - 300, { steps: 10 });
      await editor.page.mouse.up();
      assert.equal(await settle(dial, 1), 1);

      // The host hears the drag as one gesture around the values.
      let kinds = [];
      kinds = await eventually(async () => (kinds = kinds.concat((await editor.reports())
        .filter((r) => r.id === editor.param(dial).id).map((r) => r.kind))),
      (k) => k.filter((kind) => kind === 'end').length === 2);
      const gestures = kinds.filter((kind) => kind !== 'value');
      assert.deepEqual(gestures, ['begin', 'end', 'begin', 'end'], kinds.join(' '));
      assert.equal(kinds[0], 'begin');
      assert.equal(kinds.at(-1), 'end');
    });

    maybeTest('keys', 'keys step a focused dial: arrows by 15 pixels, a tenth with Shift, Page Up and Down, End and Home to the ends', async () => {
      await reset(dial);
      const start = await valueOf(dial);
      const box = control(dial).locator('.param-range-value');
      const steps = [
        ['ArrowUp', start + 15 / PIXELS_PER_RANGE],
        ['ArrowDown', start],
        ['Shift+ArrowUp', start + 1.5 / PIXELS_PER_RANGE],
        ['PageUp', 1],
        ['PageDown', 0],
        ['End', 1],
        ['Home', 0],
      ];
      for (const [key, expected] of steps) {
        await box.press(key);
        const value = await settle(dial, expected);
        assert.ok(Math.abs(value - expected) <= 1e-9, `${key}: ${value}, expected ${expected}`);
      }
    });

    maybeTest('wheel', 'the wheel moves a dial and holds its gesture until half a second after the last turn', async () => {
      await reset(dial);
      const start = await valueOf(dial);
      const box = await control(dial).locator('.param-range-value').boundingBox();
      await editor.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await editor.page.mouse.wheel(0, 25);
      const value = await settle(dial, start + 25 / PIXELS_PER_RANGE);
      assert.ok(Math.abs(value - (start + 25 / PIXELS_PER_RANGE)) <= 1e-9, `${start} -> ${value}`);

      const id = editor.param(dial).id;
      const kindsOf = (reports) => reports.filter((r) => r.id === id).map((r) => r.kind);
      let seen = [];
      seen = seen.concat(kindsOf(await editor.reports()));
      assert.equal(seen[0], 'begin');
      assert.ok(!seen.includes('end'), 'the gesture ended at once');
      const ended = await eventually(async () => (seen = seen.concat(kindsOf(await editor.reports()))),
        (kinds) => kinds.includes('end'), 2000);
      assert.equal(ended.at(-1), 'end');
    });

    maybeTest('double', 'a double press on a dial returns its parameter to the default', async () => {
      const param = editor.param(dial);
      await hostSets(dial, 0.9);
      await control(dial).locator('.param-range-value').dblclick();
      const value = await settle(dial, param.default);
      assert.ok(Math.abs(value - param.default) <= 1e-9, `${value}, default ${param.default}`);
    });

    maybeTest('steps', 'the step buttons and the arrow keys move a stepped parameter by one and stop at its ends', async () => {
      await reset(stepper);
      const param = editor.param(stepper);
      const start = await valueOf(stepper);
      const up = control(stepper).locator('.param-stepped-up');
      const down = control(stepper).locator('.param-stepped-down');
      await up.click();
      assert.equal(await settle(stepper, start + 1), start + 1);
      await down.click();
      assert.equal(await settle(stepper, start), start);
      // The arrow keys step it from either button.
      await down.press('ArrowUp');
      assert.equal(await settle(stepper, start + 1), start + 1);
      await up.press('ArrowDown');
      assert.equal(await settle(stepper, start), start);

      // At the top the up button shows "disabled" and its press changes nothing.
      await hostSets(stepper, param.max);
      assert.match(await up.getAttribute('class'), /\bdisabled\b/);
      await editor.reports();
      await up.click();
      await sleep(200);
      assert.equal(await valueOf(stepper), param.max);
      assert.deepEqual((await editor.reports()).filter((r) => r.kind === 'value'), []);
    });

    maybeTest('follow', 'the page follows a change the host makes', async () => {
      await hostSets(dial, 0.25);
      await hostSets(stepper, editor.param(stepper).min);
      assert.match(await control(stepper).locator('.param-stepped-down').getAttribute('class'), /\bdisabled\b/);
      // While audio runs, the change comes as an event of a block.
      await editor.bridge.request('audio', 'start');
      try {
        await hostSets(dial, 0.75);
        await hostSets(stepper, editor.param(stepper).min + 1);
      } finally {
        await editor.bridge.request('audio', 'stop');
      }
    });

    maybeTest('meters', 'while audio runs the page asks for meters, receives them and draws the spectrum', async () => {
      await editor.bridge.request('audio', 'start', 0.3);
      try {
        const meters = await eventually(async () => editor.sent.filter((b) => startsWith(b, METERS)),
          (m) => m.length >= 3, 5000);
        assert.ok(meters.length >= 3);
        const spectrum = decodeCbor(meters.at(-1))[1].analysisSpectrum;
        assert.ok(spectrum.energy.length >= 1 && spectrum.energy[0].length > 0);
        assert.ok(editor.posted.some((b) => startsWith(b, [0x83, 0x66, ...Buffer.from('meters')])));

        const drawn = await eventually(() => editor.frame.locator('.plot-data').evaluate((canvas) => {
          const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
          let painted = 0;
          for (let i = 3; i < data.length; i += 4) painted += data[i] > 0 ? 1 : 0;
          return painted;
        }), (painted) => painted > 0, 5000);
        assert.ok(drawn > 0, 'nothing drawn');
        await editor.screenshot(`${tail}-${route}-meters`);
      } finally {
        await editor.bridge.request('audio', 'stop');
      }
    });

    maybeTest('malformed', 'a malformed message from the plug-in side changes nothing and breaks nothing', async () => {
      const header = await editor.frame.locator('#header').textContent();
      const malformed = [
        [0xff],                                   // a lone break
        [0x65, 0x72, 0x65],                       // a text cut short
        [0xbf, 0x64, 0x6e, 0x61, 0x6d, 0x65],     // a map cut short
        [0x5b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff], // a huge byte string
        [0x1c],                                   // reserved additional information
        [],
      ];
      for (const bytes of malformed) await editor.deliver(Buffer.from(bytes));
      if (route === 'view') {
        // Text the bridge script cannot decode, or decodes to a malformed message.
        for (const text of ['!!!!', 'QQ', '='])
          await editor.page.evaluate((base64) => { try { _WebviewGui_send64(base64); } catch {} }, text);
      }
      await sleep(200);
      assert.equal(await editor.frame.locator('#header').textContent(), header);

      // Later messages are handled as usual.
      await hostSets(stepper, editor.param(stepper).default);
      await hostSets(dial, 0.6);
    });

    maybeTest('bridge', 'the view serves the page, and bad calls of its bridge function reach nothing', async () => {
      assert.deepEqual(editor.served.find((r) => r.path === '/index.html'),
        { path: '/index.html', found: true, mime: 'text/html;charset=utf-8' });
      // The page the plug-in names, under the view's own origin.
      assert.equal(editor.page.url(), `${editor.kit.origin}${editor.bridge.ready.uri}`);
      assert.deepEqual(editor.kit.errors, []);
      assert.equal(await editor.page.evaluate(() => window.top === window), true);

      // Each call resolves or rejects as the plug-in's view answers it.
      const call = (...args) => editor.page.evaluate((list) => _WebviewGui_receive64(...list)
        .then((value) => ({ value }), (error) => ({ error: error.message })), args);
      const values = () => Promise.all(editor.params.map(async (p) => (await editor.bridge.request('get', p.id)).value));
      const ready = Buffer.from(READY).toString('base64');
      const before = await values();
      const from = editor.sent.length;
      const rejected = await call(42);
      assert.match(rejected.error ?? '', /Value is not a string/);
      for (const args of [[], [ready, ready], ['@@@@'], [ready.slice(0, -1)], ['']])
        assert.deepEqual(await call(...args), { value: true }, JSON.stringify(args));
      await sleep(200);
      assert.equal(editor.sent.length, from, 'a bad call reached the plug-in');
      assert.deepEqual(await values(), before);

      // A good call still reaches it: "ready" brings the entire state.
      assert.deepEqual(await call(ready), { value: true });
      const answered = await eventually(async () => editor.sent.slice(from), (m) => m.length > 0);
      assert.equal(answered[0]?.[0], 0xbf);
    });
  });
}
