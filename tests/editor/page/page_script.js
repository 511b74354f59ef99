// The page's scripts from editor/html/ for Node tests. loadPageScript loads
// one script file into this Node context, as the page's script tag would: its
// globals land on globalThis.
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

module.exports = { htmlDirectory, inlineScripts, loadPageScript };
