// The spectrum plot's labels without a browser: the page's plot script draws
// onto a canvas that records where each label goes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { inlineScripts } = require('./page_script.js');

// Label text is 11 px tall; baselines closer than this overlap.
const LABEL_SPACING_PX = 12;

function plotScript() {
  const context = vm.createContext({
    location: { search: '' },
    document: { documentElement: { classList: { add() {} } } },
    URLSearchParams,
  });
  context.window = context;
  const code = inlineScripts().find((script) => script.includes('function drawSpectrum'));
  vm.runInContext(code, context, { filename: 'index.html' });
  return context;
}

// The labels drawSpectrum writes on a label canvas of `height` pixels, for
// bands from 20 Hz to 20 kHz.
function labelsAt(page, height) {
  const labels = [];
  const drawing = {
    setTransform() {}, clearRect() {}, strokeText() {},
    fillText: (text, x, y) => labels.push({ text, x, y }),
  };
  const canvas = {
    clientWidth: 600, clientHeight: height, width: 0, height: 0,
    classList: { contains: (name) => name === 'plot-labels' },
    getContext: () => drawing,
  };
  const hz = Float32Array.from({ length: 64 }, (_, i) => 20 * Math.pow(1000, i / 63));
  page.drawSpectrum({ $type: 'Spectrum', hz, energy: [] }, canvas);
  return labels;
}

test('dB labels never overlap each other or the Hz labels, however short the plot', () => {
  const page = plotScript();
  for (const height of [20, 42, 75, 96, 117, 144, 200]) {
    const labels = labelsAt(page, height);
    const dbs = labels.filter((label) => label.text.endsWith('dB'));
    const hzBase = Math.min(...labels.filter((label) => label.text.endsWith('Hz')).map((label) => label.y));
    for (let i = 1; i < dbs.length; i++)
      assert.ok(dbs[i].y - dbs[i - 1].y >= LABEL_SPACING_PX, `${height} px: ${dbs[i - 1].text} on ${dbs[i].text}`);
    for (const db of dbs) assert.ok(hzBase - db.y >= LABEL_SPACING_PX, `${height} px: ${db.text} on the Hz labels`);
    if (height >= 42) assert.equal(dbs[0]?.text, '0dB', `${height} px`);
    if (height >= 96) assert.ok(dbs.length >= 4, `${height} px: only ${dbs.map((db) => db.text)}`);
  }
});

test('a tall plot up to 20 kHz labels every decade and every dB step', () => {
  const labels = labelsAt(plotScript(), 312).map((label) => label.text);
  assert.deepEqual(labels, ['100Hz', '1kHz', '10kHz', '0dB', '-12dB', '-24dB', '-36dB', '-48dB', '-72dB', '-96dB']);
});
