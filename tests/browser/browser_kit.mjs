// The browser side of the plug-in's own web view: the bridge host in
// own-view mode reports each kit operation of the view (BrowserPlatform in
// browser_platform.h) and this performs it on one Playwright page, in the
// order reported; the page's requests under the view's origin and its calls
// of bound functions go back to the host, as the kit's callbacks would run.
// Follows the latest view the plug-in made.

// A page argument as the host reads it; values of other kinds go as null,
// as the kit passes them.
function encodeArgument(value) {
  if (typeof value === 'boolean') return String(value);
  if (typeof value === 'number') return `n:${value}`;
  if (typeof value === 'string') return `s:${Buffer.from(value, 'utf8').toString('base64')}`;
  return 'null';
}

export class BrowserKit {
  #page;
  #bridge;
  #observer;
  #chain = Promise.resolve();
  #routed = new Set();
  #exposed = new Set();
  #navigated;
  #resolveNavigated;

  // `observer` may have served(entry), evaluated(script) and called(name,
  // args), told of what passes; `served` lists every request answered.
  constructor(page, bridge, observer = {}) {
    this.#page = page;
    this.#bridge = bridge;
    this.#observer = observer;
    this.view = null;  // the number of the latest view
    this.origin = null;  // and the origin it serves
    this.errors = [];  // kit operations the browser failed
    this.#navigated = new Promise((resolve) => { this.#resolveNavigated = resolve; });
    bridge.onEvent((event) => this.#onEvent(event));
  }

  // Resolves once the view has tried the first address the plug-in asked for.
  navigated() { return this.#navigated; }

  #then(operation) {
    this.#chain = this.#chain.then(operation).catch((error) => { this.errors.push(error); });
    return this.#chain;
  }

  #onEvent(event) {
    if (event.event === 'view') {
      this.view = event.view;
      this.origin = event.origin;
      this.#then(() => this.#open(event.view, event.origin));
      return;
    }
    if (event.view !== this.view) return;
    switch (event.event) {
      case 'initScript':
        this.#then(() => this.#page.addInitScript(event.script));
        break;
      case 'bind':
        this.#then(() => this.#bind(event.name));
        break;
      case 'navigate':
        this.#then(async () => {
          try {
            await this.#page.goto(event.address);
          } finally {
            this.#resolveNavigated();
          }
        });
        break;
      case 'evaluate':
        this.#observer.evaluated?.(event.script);
        this.#then(() => this.#page.evaluate(event.script));
        break;
      case 'viewClosed':
        this.view = null;
        break;
    }
  }

  // The kit serves the origin from the view's fetch callback, loads the
  // origin's root and then reports ready. The root is no page resource, so
  // its load ends in the browser's error page.
  async #open(view, origin) {
    if (!this.#routed.has(origin)) {
      this.#routed.add(origin);
      await this.#page.route(`${origin}/**`, (route) => this.#fetch(route, origin));
    }
    await this.#page.goto(`${origin}/`).catch(() => {});
    await this.#bridge.request('viewReady', view);
  }

  async #fetch(route, origin) {
    const url = route.request().url();
    const path = url.slice(origin.length);
    const resource = this.view === null ? { found: false }
      : await this.#bridge.request('viewFetch', this.view, path).catch(() => ({ found: false }));
    this.#observer.served?.({ path, found: resource.found, mime: resource.mime });
    if (!resource.found) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: resource.mime, body: Buffer.from(resource.body, 'base64') });
  }

  // The page function calls the current view's native function; its reply
  // resolves the page's promise, or rejects it with the native error.
  async #bind(name) {
    if (this.#exposed.has(name)) return;
    this.#exposed.add(name);
    await this.#page.exposeBinding(name, async (_source, ...args) => {
      this.#observer.called?.(name, args);
      const reply = await this.#bridge.request('viewCall', this.view, name, ...args.map(encodeArgument));
      if (reply.error) throw new Error(reply.error);
      return reply.value;
    });
  }
}
