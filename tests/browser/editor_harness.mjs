// Opens the editor page of one effect in headless Chromium, served by the
// built plug-in through the bridge host and talking to it as the page would
// in a DAW. Paths come from the environment, defaulting to build/test:
//   ZELVANE_BRIDGE_HOST   the webview_bridge_host program
//   ZELVANE_CLAP_PATH     the zelvane.clap it loads
//   ZELVANE_ARTIFACTS     where screenshots go (build/browser-artifacts)
//   CHROMIUM              the browser (/usr/bin/chromium)
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { BridgeProcess } from './bridge_process.mjs';
import { BrowserKit } from './browser_kit.mjs';
import { decodeCbor } from './cbor_decode.mjs';
import { eventually } from './polling.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.join(repo, 'build/test');
const hostPath = process.env.ZELVANE_BRIDGE_HOST ?? path.join(buildDir, 'webview_bridge_host');
const clapPath = process.env.ZELVANE_CLAP_PATH ?? path.join(buildDir, 'zelvane.clap');
const artifactDir = process.env.ZELVANE_ARTIFACTS ?? path.join(repo, 'build/browser-artifacts');

// Every request of the page shown by the host goes to this origin, whose
// files the plug-in serves.
export const ORIGIN = 'https://zelvane.invalid';

const browserArgs = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');

const CLAP_PARAM_IS_STEPPED = 1;
// Whether an entry of the editor's parameter list is stepped (a stepper on
// the page) rather than continuous (a dial).
export const isStepped = (param) => (param.flags & CLAP_PARAM_IS_STEPPED) !== 0;

// How the page reaches the plug-in. "host": a DAW that shows the page itself
// ("clap.webview/3"), here a host document that holds the page in a frame,
// serves the plug-in's files, forwards what the page posts to its parent to
// the plug-in's receive and posts the plug-in's messages into the frame.
// "view": a host without "clap.webview/3" asks "clap.gui" for a window, and
// the plug-in opens its own web view, whose browser is this page
// (browser_kit.mjs): the plug-in serves the page through the view, its
// bridge script carries the messages, and the page is the top document.
const routes = {
  host: {
    hostDocument: (query) => `<!DOCTYPE html>
<html><head><style>html, body { margin: 0; height: 100%; } iframe { border: 0; display: block; width: 100%; height: 100%; }</style></head>
<body><iframe id="editor" src="/index.html${query}"></iframe>
<script>
  const frame = document.getElementById('editor');
  window.addEventListener('message', (event) => {
    if (event.source !== frame.contentWindow || !(event.data instanceof ArrayBuffer)) return;
    let text = '';
    for (const byte of new Uint8Array(event.data)) text += String.fromCharCode(byte);
    window.zelvaneToPlugin(btoa(text));
  });
  window.zelvaneToPage = (base64) => {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    frame.contentWindow.postMessage(bytes.buffer, '*', [bytes.buffer]);
  };
</script></body></html>`,

    ownView: false,

    async open(page, editor, query) {
      await page.route(`${ORIGIN}/**`, async (request) => {
        const url = new URL(request.request().url());
        const resource = await editor.bridge.request('resource', url.pathname + url.search);
        editor.served.push({ path: url.pathname + url.search, found: resource.found, mime: resource.mime });
        if (!resource.found) return request.fulfill({ status: 404, contentType: resource.mime, body: '' });
        return request.fulfill({ status: 200, contentType: resource.mime, body: Buffer.from(resource.body, 'base64') });
      });
      await page.exposeBinding('zelvaneToPlugin', (_source, base64) => editor.toPlugin(base64));
      const document = this.hostDocument(query);
      await page.route(`${ORIGIN}/__host__.html`, (route) =>
        route.fulfill({ status: 200, contentType: 'text/html;charset=utf-8', body: document }));
      await page.goto(`${ORIGIN}/__host__.html`);
      return page.frameLocator('#editor');
    },

    deliver: (page, bytes) => page.evaluate((base64) => window.zelvaneToPage(base64), toBase64(bytes)),
  },

  view: {
    ownView: true,

    async open(page, editor, query) {
      if (query) throw new Error('the own view opens the address the plug-in gives');
      const sendScript = /^_WebviewGui_send64\("([A-Za-z0-9+/=]*)"\);$/;
      editor.kit = new BrowserKit(page, editor.bridge, {
        served: (entry) => editor.served.push(entry),
        evaluated: (script) => {
          const message = sendScript.exec(script);
          if (message) editor.sent.push(Buffer.from(message[1], 'base64'));
        },
        called: (name, args) => {
          if (name === '_WebviewGui_receive64' && args.length === 1 && typeof args[0] === 'string')
            editor.posted.push(Buffer.from(args[0], 'base64'));
        },
      });
      await editor.bridge.request('open', 'x11');
      await editor.kit.navigated();
      return page;
    },

    deliver: (page, bytes) => page.evaluate((base64) => window._WebviewGui_send64(base64), toBase64(bytes)),
  },
};

// The page, the plug-in behind it and what passed between them.
export class Editor {
  constructor({ browser, page, bridge, route, frame, served }) {
    Object.assign(this, { browser, page, bridge, route, frame, served });
    this.params = [];
    this.sent = [];  // every message the plug-in sent, as bytes
    this.posted = [];  // every message the page posted, as bytes
    this.pageErrors = [];
    this.#delivery = Promise.resolve();
  }

  #delivery;

  // Hands bytes to the page as if the plug-in had sent them; in order.
  deliver(bytes) {
    this.#delivery = this.#delivery.then(() => this.route.deliver(this.page, bytes)).catch(() => {});
    return this.#delivery;
  }

  // A message the page posted, on its way to the plug-in's receive.
  toPlugin(base64) {
    this.posted.push(Buffer.from(base64, 'base64'));
    return this.bridge.request('receive', base64);
  }

  param(name) {
    const found = this.params.find((p) => p.name === name);
    if (!found) throw new Error(`no parameter named ${name}: ${this.params.map((p) => p.name).join(', ')}`);
    return found;
  }

  async value(name) { return (await this.bridge.request('get', this.param(name).id)).value; }
  async setValue(name, value) { await this.bridge.request('set', this.param(name).id, value); }
  async reports() { return (await this.bridge.request('reports')).reports; }

  // The entire state the plug-in sent after "ready", decoded, once the page
  // shows it.
  async entireState() {
    const entire = await eventually(async () => this.sent.find((bytes) => bytes[0] === 0xbf), Boolean);
    if (!entire) throw new Error('the plug-in sent no entire state');
    const view = decodeCbor(entire);
    await this.frame.locator('#header').filter({ hasText: view.name }).waitFor();
    return view;
  }

  // The frame the page runs in, for evaluating scripts inside it.
  pageFrame() { return this.page.frames().find((f) => f.url().startsWith(`${ORIGIN}/index.html`)); }

  async screenshot(name) {
    await mkdir(artifactDir, { recursive: true });
    const file = path.join(artifactDir, `${name}.png`);
    await this.page.screenshot({ path: file });
    return file;
  }

  // Closes the browser, or only the page when the browser was lent.
  async close() {
    await (this.browser ?? this.page).close().catch(() => {});
    await this.bridge.close();
  }
}

export function launchBrowser() {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args: browserArgs });
}

// Starts the bridge host for `effect` (an id tail such as "octaver") and
// opens its editor by `route` ("host" or "view"). `query` is appended to the
// page address ("?compact") on the host's route. `viewport` is a size, or
// "editor" for the size the plug-in asks for. A `browser` from
// launchBrowser() is lent: the editor opens in a page of it and closes only
// that page; otherwise the editor has a browser of its own.
export async function openEditor(effect, { route = 'host', query = '', viewport = { width: 900, height: 600 }, browser: lent = null } = {}) {
  const chosen = routes[route];
  const bridge = await BridgeProcess.start({ hostPath, clapPath, effect, ownView: chosen.ownView });
  let browser;
  let page;
  try {
    browser = lent ?? await launchBrowser();
    if (viewport === 'editor') {
      const { width, height } = await bridge.request('size');
      viewport = { width, height };
    }
    page = await browser.newPage({ viewport });
    const editor = new Editor({ browser: lent ? null : browser, page, bridge, route: chosen, frame: null, served: [] });
    page.on('pageerror', (error) => editor.pageErrors.push(error));
    bridge.onSend((bytes) => {
      editor.sent.push(bytes);
      editor.deliver(bytes);
    });
    editor.params = (await bridge.request('params')).params;
    editor.frame = await chosen.open(page, editor, query);
    return editor;
  } catch (error) {
    await (lent ? page : browser)?.close().catch(() => {});
    await bridge.close();
    throw error;
  }
}
