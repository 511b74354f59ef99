// The C++ bridge host (webview_bridge_host) as a child process: one request
// line out, one JSON reply line back, and events in between: the plug-in's
// page messages, or in own-view mode the kit operations of its web view. See
// tests/browser/webview_bridge_host.cpp for the verbs.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export class BridgeProcess {
  #child;
  #nextId = 1;
  #waiting = new Map();
  #sendListeners = [];
  #eventListeners = [];
  #stderr = '';
  #exited;

  constructor(child) {
    this.#child = child;
    this.#exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.stderr.on('data', (chunk) => { this.#stderr += chunk; });
    createInterface({ input: child.stdout }).on('line', (line) => this.#onLine(line));
    child.once('exit', (code) => {
      for (const { reject } of this.#waiting.values())
        reject(new Error(`bridge host exited (${code}): ${this.#stderr.slice(-2000)}`));
      this.#waiting.clear();
    });
  }

  // Starts the host for one effect and waits for its "ready" line, which
  // carries the effect's display name and page path. With `ownView` the
  // host runs its own copy of the plug-in, whose view the test's browser shows.
  static async start({ hostPath, clapPath, effect, ownView = false }) {
    const args = ownView ? ['--own-view', effect] : [effect, clapPath];
    const child = spawn(hostPath, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const bridge = new BridgeProcess(child);
    bridge.ready = await new Promise((resolve, reject) => {
      bridge.#readyListener = (event) => (event.event === 'ready' ? resolve(event) : reject(new Error(event.message)));
      child.once('error', reject);
      bridge.#exited.then((code) => reject(new Error(`bridge host exited (${code}): ${bridge.#stderr}`)));
    });
    return bridge;
  }

  #readyListener = null;

  #onLine(line) {
    const message = JSON.parse(line);
    if (message.event === 'send') {
      const bytes = Buffer.from(message.data, 'base64');
      for (const listener of this.#sendListeners) listener(bytes);
    } else if (message.event === 'ready' || message.event === 'error') {
      this.#readyListener?.(message);
    } else if (message.event !== undefined) {
      for (const listener of this.#eventListeners) listener(message);
    } else if (this.#waiting.has(message.id)) {
      const { resolve, reject, request } = this.#waiting.get(message.id);
      this.#waiting.delete(message.id);
      if (message.ok) resolve(message);
      else reject(new Error(`bridge request failed: ${request}: ${line}`));
    }
  }

  // Sends one request ("verb arg ...") and resolves with its reply.
  request(...words) {
    const id = this.#nextId++;
    const request = words.join(' ');
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject, request });
      this.#child.stdin.write(`${id} ${request}\n`);
    });
  }

  // Calls listener(bytes) for every message the plug-in sends the page.
  onSend(listener) { this.#sendListeners.push(listener); }

  // Calls listener(event) for every other unrequested line, in order.
  onEvent(listener) { this.#eventListeners.push(listener); }

  get stderr() { return this.#stderr; }

  async close() {
    if (this.#child.exitCode === null) {
      await this.request('quit').catch(() => {});
      this.#child.stdin.end();
    }
    await this.#exited;
  }
}
