// The dials' handlers from the page's template script, on a state object of
// the real UI library: what a drag, a double press and the plug-in's replies
// in between make the page post.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { inlineScripts, loadPageScript, nextTask, trackedState } = require('./page_script.js');

loadPageScript('pravok-bundle.min.js');
// The first inline script of index.html is the one of the parameters' template.
vm.runInThisContext(inlineScripts()[0], { filename: 'index.html' });
const { dialMove, dialPress, dialRelease } = globalThis;

const json = (value) => JSON.stringify(value);

// A dial's page object as the plug-in sends it, inside a block.
function dial(fields = {}) {
  const { state, merges } = trackedState({
    block: { p: { $type: 'ParamRange', value: 5, defaultValue: 2, rangeUnit: 0.5, gesture: false, ...fields } },
  });
  return { state, merges, param: state.data.block.p, element: {} };
}

const sent = (merges) => merges.map((merge) => merge.block.p);

test('a drag posts its grab and its release as messages of their own, even within one frame', async () => {
  const { merges, param, element } = dial();
  dialPress(param, 1, {}, element);
  dialMove(param, 0, -25);
  dialMove(param, 0, -25);
  dialRelease(param);
  await nextTask();
  assert.equal(json(sent(merges)), json([{ gesture: true }, { rangeUnit: 0.7, gesture: false }]));
});

test('the plug-in\'s replies to older edits neither swallow a grab or a release nor move the drag', async () => {
  const { state, merges, param, element } = dial();
  // A reply from before the last release still shows the gesture going on.
  state.merge({ block: { p: { gesture: true, rangeUnit: 0.5 } } });
  dialPress(param, 1, {}, element);
  dialMove(param, 0, -25);
  await nextTask();
  // The release's reply arrives during the new drag, with its older position.
  state.merge({ block: { p: { gesture: false, rangeUnit: 0.3 } } });
  dialMove(param, 0, -25);
  dialRelease(param);
  await nextTask();
  assert.equal(json(sent(merges)), json([{ gesture: true }, { rangeUnit: 0.6 }, { rangeUnit: 0.7, gesture: false }]));
});

test('a double press posts its second grab, then the default with the release', async () => {
  const { merges, param, element } = dial();
  dialPress(param, 1, {}, element);
  dialRelease(param);
  dialPress(param, 2, {}, element);
  dialRelease(param);
  await nextTask();
  assert.equal(json(sent(merges)), json([{ gesture: true }, { gesture: false }, { gesture: true }, { value: 2, gesture: false }]));
});
