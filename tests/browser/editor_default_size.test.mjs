// The editor page at the size each effect's editor opens with: every control
// inside the window and working under the pointer, names and group titles
// clear of each other, a spectrum tall enough to read, and the keyboard
// reaching every control without moving the page. In a smaller window the
// page scrolls instead of hiding controls, and a wheel that scrolls it turns
// no dial that slides under the pointer.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { isStepped, launchBrowser, openEditor } from './editor_harness.mjs';
import { eventually, sleep } from './polling.mjs';

const effects = [
  'pitch-shifter-layer1', 'octaver', 'cleanup', 'chorus', 'chorus-detune',
  'transients', 'swell', 'decay-scale', 'frequency-snap', 'shepard-drop',
];

// Below this the dB scale of the spectrum keeps too few labels to read.
const MIN_SPECTRUM_PX = 100;
// A drag this long moves a dial by a tenth of its range.
const DRAG_PX = 25;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Where the page put everything, in window coordinates.
function measureLayout() {
  const box = (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  };
  const textLines = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return Array.from(range.getClientRects(), ({ left, top, right, bottom }) => ({ left, top, right, bottom }));
  };
  const scroller = document.scrollingElement;
  return {
    width: innerWidth,
    height: innerHeight,
    scrollWidth: scroller.scrollWidth,
    scrollHeight: scroller.scrollHeight,
    cells: Array.from(document.querySelectorAll('.param-range, .param-stepped'), (cell) => ({
      stepped: cell.classList.contains('param-stepped'),
      name: cell.querySelector('.param-range-name, .param-stepped-name').textContent.trim(),
      box: box(cell),
      nameLines: textLines(cell.querySelector('.param-range-name, .param-stepped-name')),
      unit: Number(cell.querySelector('[role=slider]')?.getAttribute('aria-valuenow')),
      upDisabled: cell.querySelector('.param-stepped-up')?.classList.contains('disabled'),
      targets: Array.from(cell.querySelectorAll('.param-range-value, button'), box),
    })),
    groups: Array.from(document.querySelectorAll('fieldset'), (group) => ({
      box: box(group),
      legendLines: textLines(group.querySelector(':scope > legend')),
    })),
    plot: box(document.querySelector('.plot')),
  };
}

const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5
  && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5
  && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
const centre = (box) => ({ x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 });
const show = (box) => `${Math.round(box.left)},${Math.round(box.top)}..${Math.round(box.right)},${Math.round(box.bottom)}`;

// Each control once with the pointer: a dial dragged away from its nearer
// end, a stepper's enabled button clicked.
async function operateAll(editor, cells) {
  const mouse = editor.page.mouse;
  for (const cell of cells) {
    if (cell.stepped) {
      const { x, y } = centre(cell.targets[cell.upDisabled ? 1 : 0]);
      await mouse.click(x, y);
    } else {
      const { x, y } = centre(cell.targets[0]);
      await mouse.move(x, y);
      await mouse.down();
      await mouse.move(x, cell.unit < 0.5 ? y - DRAG_PX : y + DRAG_PX);
      await mouse.up();
    }
  }
}

// Tab from the top through `count` controls; what took the focus and
// whether the page moved.
async function tabOrderAndScroll(editor, count) {
  const frame = editor.pageFrame();
  // A click on the title starts the walk above the first control.
  await frame.locator('#header').click();
  const focused = [];
  for (let i = 0; i < count; i++) {
    await editor.page.keyboard.press('Tab');
    focused.push(await frame.evaluate(() => {
      const element = document.activeElement;
      const scroller = document.scrollingElement;
      return {
        control: element.getAttribute('aria-label') ?? element.tagName,
        scrolled: scroller.scrollTop !== 0 || scroller.scrollLeft !== 0 || document.body.scrollTop !== 0,
      };
    }));
  }
  return focused;
}

test("In Chromium: at the default size of all ten effects every control's box lies inside the viewport and can be operated", async (t) => {
  for (const tail of effects) {
    await t.test(tail, async () => {
      const editor = await openEditor(tail, { viewport: 'editor', browser });
      try {
        await editor.entireState();
        const size = await editor.bridge.request('size');
        const frame = editor.pageFrame();
        const layout = await frame.evaluate(measureLayout);
        await editor.screenshot(`${tail}-default-size`);

        assert.deepEqual([layout.width, layout.height], [size.width, size.height]);
        assert.ok(layout.scrollWidth <= layout.width && layout.scrollHeight <= layout.height,
          `the page needs ${layout.scrollWidth} by ${layout.scrollHeight}`);
        const viewport = { left: 0, top: 0, right: layout.width, bottom: layout.height };
        assert.equal(layout.cells.length, editor.params.length);

        for (const [i, cell] of layout.cells.entries()) {
          assert.ok(inside(cell.box, viewport), `${cell.name} at ${show(cell.box)}`);
          for (const line of cell.nameLines)
            assert.ok(line.left >= cell.box.left - 0.5 && line.right <= cell.box.right + 0.5, `${cell.name} runs out of its cell`);
          for (const other of layout.cells.slice(i + 1))
            assert.ok(!overlap(cell.box, other.box), `${cell.name} ${show(cell.box)} on ${other.name} ${show(other.box)}`);
        }
        for (const group of layout.groups) {
          assert.equal(group.legendLines.length, 1, 'a group title on more than one line');
          assert.ok(inside(group.legendLines[0], group.box), `a group title wider than its group ${show(group.box)}`);
        }
        assert.ok(layout.plot.bottom - layout.plot.top >= MIN_SPECTRUM_PX, `the spectrum is ${show(layout.plot)}`);
        assert.ok(inside(layout.plot, viewport));

        // The n-th dial is the n-th continuous parameter, the n-th stepper
        // the n-th stepped one.
        const ofKind = (stepped) => editor.params.filter((p) => isStepped(p) === stepped);
        const counts = { true: 0, false: 0 };
        const operated = layout.cells.map((cell) => ofKind(cell.stepped)[counts[cell.stepped]++]);
        assert.deepEqual(operated.map((p) => p.name), layout.cells.map((cell) => cell.name));
        const values = () => Promise.all(operated.map(async (p) => (await editor.bridge.request('get', p.id)).value));
        const before = await values();
        await operateAll(editor, layout.cells);
        const after = await eventually(values, (now) => now.every((value, i) => value !== before[i]), 10000);
        const unmoved = operated.filter((_, i) => after[i] === before[i]).map((p) => p.name);
        assert.deepEqual(unmoved, [], 'controls the pointer did not operate');

        const focusable = layout.cells.reduce((sum, cell) => sum + (cell.stepped ? 2 : 1), 0);
        const focused = await tabOrderAndScroll(editor, focusable);
        const expected = layout.cells.flatMap((cell) => (cell.stepped ? [`${cell.name} up`, `${cell.name} down`] : [cell.name]));
        assert.deepEqual(focused.map((f) => f.control), expected);
        assert.deepEqual(focused.filter((f) => f.scrolled), [], 'tabbing moved the page');
        assert.deepEqual(editor.pageErrors, []);
      } finally {
        await editor.close();
      }
    });
  }
});

test('in a window smaller than its default the page scrolls to a control out of sight and back', async () => {
  const editor = await openEditor('frequency-snap', { viewport: { width: 500, height: 300 }, browser });
  try {
    await editor.entireState();
    const frame = editor.pageFrame();
    const layout = await frame.evaluate(measureLayout);
    const last = layout.cells.at(-1);
    assert.ok(last.box.bottom > layout.height, 'every control fits; the window is not small enough');
    assert.ok(layout.scrollHeight >= last.box.bottom && layout.scrollWidth <= layout.width);
    assert.ok(layout.plot.bottom - layout.plot.top >= MIN_SPECTRUM_PX, `the spectrum is ${show(layout.plot)}`);

    // Focus on the last dial brings it into view.
    await frame.locator('.param-range-value').last().focus();
    const shown = await frame.evaluate(() => {
      const { top, bottom } = Array.from(document.querySelectorAll('.param-range-value')).at(-1).getBoundingClientRect();
      return { top, bottom, scrollTop: document.scrollingElement.scrollTop };
    });
    assert.ok(shown.scrollTop > 0 && shown.top >= 0 && shown.bottom <= layout.height, JSON.stringify(shown));

    // The wheel over the page (not over a dial) scrolls it back to the top.
    await editor.page.mouse.move(3, 3);
    await editor.page.mouse.wheel(0, -2000);
    const top = await eventually(() => frame.evaluate(() => document.scrollingElement.scrollTop), (value) => value === 0);
    assert.equal(top, 0);
    assert.deepEqual(editor.pageErrors, []);
  } finally {
    await editor.close();
  }
});

// Where the pointer rests on the page's background with a dial the wheel
// can scroll under it: the lowest free point well above a dial in its
// column, so the gesture's first notches scroll the page alone.
function wheelPath() {
  const scroller = document.scrollingElement;
  const room = scroller.scrollHeight - innerHeight;
  const onDial = (x, y) => document.elementFromPoint(x, y)?.closest('.param-range-value') != null;
  for (const dial of document.querySelectorAll('.param-range-value')) {
    const box = dial.getBoundingClientRect();
    const x = Math.round(box.left + box.width / 2);
    for (let y = Math.min(innerHeight - 5, Math.floor(box.top) - 50); y > 5; y--) {
      if (onDial(x, y)) continue;
      if (box.top + box.height / 2 - y <= room) return { x, y };
      break;
    }
  }
  return null;
}

test('in a window smaller than its default a wheel that scrolls the page turns no dial that slides under the pointer', async () => {
  const editor = await openEditor('frequency-snap', { viewport: { width: 500, height: 300 }, browser });
  try {
    await editor.entireState();
    const frame = editor.pageFrame();
    const path = await frame.evaluate(wheelPath);
    assert.ok(path, 'no dial can be scrolled under a resting pointer');
    const units = () => frame.evaluate(() =>
      Array.from(document.querySelectorAll('[role=slider]'), (dial) => dial.getAttribute('aria-valuenow')));
    const before = await units();
    // Whether each wheel event came over a dial.
    await frame.evaluate(() => {
      window.wheelOverDial = [];
      addEventListener('wheel', (event) => wheelOverDial.push(event.target.closest('.param-range-value') !== null),
        { capture: true });
    });
    const overDial = () => frame.evaluate(() => wheelOverDial.includes(true));

    // One gesture, its notches 30 ms apart, until a dial has slid under the pointer.
    await editor.page.mouse.move(path.x, path.y);
    for (let notch = 0; notch < 40 && !(await overDial()); notch++) {
      await editor.page.mouse.wheel(0, 20);
      await sleep(30);
    }
    assert.ok(await overDial(), 'no dial came under the pointer');
    assert.ok(!(await frame.evaluate(() => wheelOverDial[0])), 'the gesture started on a dial');
    const scrolled = () => frame.evaluate(() => document.scrollingElement.scrollTop);
    // The page's scrolling ends a little after the last notch.
    let settled = await scrolled();
    for (let last = -1, checks = 0; last !== settled && checks < 100; checks++) {
      await sleep(50);
      last = settled;
      settled = await scrolled();
    }
    assert.ok(settled > 0, 'the page did not scroll');
    await sleep(300);
    assert.deepEqual(await units(), before, 'the wheel turned a dial that slid under it');

    // A new gesture after a pause belongs to the dial it starts on.
    const dial = await frame.evaluate(() => {
      const box = Array.from(document.querySelectorAll('.param-range-value'), (value) => value.getBoundingClientRect())
        .find((box) => box.top >= 0 && box.bottom <= innerHeight);
      return box && { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    assert.ok(dial, 'no dial in sight');
    await editor.page.mouse.move(dial.x, dial.y);
    await editor.page.mouse.wheel(0, -25);
    const turned = await eventually(units, (now) => now.some((unit, i) => unit !== before[i]));
    assert.notDeepEqual(turned, before, 'the dial under the pointer did not turn');
    assert.equal(await scrolled(), settled);
    assert.deepEqual(editor.pageErrors, []);
  } finally {
    await editor.close();
  }
});
