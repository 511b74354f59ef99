// The page's scripts from editor/html/ for Node tests. loadPageScript loads
// one script file into this Node context, as the page's script tag would: its
// globals land on globalThis. trackedState makes a state object of the UI
// library that records what it reports.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const htmlDirectory = path.join(__dirname, '..', '..', '..', 'editor', 'html');

function loadPageScript(name) {
  const filename = path.join(htmlDirectory, name);
  vm.runInThisContext(fs.readFileSync(filename, 'utf8'), { filename });
  return globalThis;
}

// The inline scripts of index.html, in document order (a template's script
// comes where the template stands).
function inlineScripts() {
  const html = fs.readFileSync(path.join(htmlDirectory, 'index.html'), 'utf8');
  return Array.from(html.matchAll(/<script>([\s\S]*?)<\/script>/g), (match) => match[1]);
}

// A bare element: enough for Pravok.replace to render nothing around a state.
function bareElement() {
  return {
    nodeType: 1, localName: 'div', attributes: [], childNodes: [],
    cloneNode: () => bareElement(), appendChild() {}, replaceWith() {},
  };
}

// A state object of the UI library (loaded first with loadPageScript) over
// `data`, and the merge maps it reports, in order.
function trackedState(data) {
  globalThis.document = { importNode: (node) => node.cloneNode(false) };
  const state = globalThis.Pravok.replace(bareElement(), data);
  const merges = [];
  state.trackMerges((merge) => merges.push(merge));
  return { state, merges };
}

// Lets the timers of the current task run.
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 5));

module.exports = { htmlDirectory, inlineScripts, loadPageScript, nextTask, trackedState };
