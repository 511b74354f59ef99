// Loads one of the page's scripts from editor/html/ into this Node context,
// as the page's script tag would: its globals land on globalThis.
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

module.exports = { htmlDirectory, loadPageScript };
