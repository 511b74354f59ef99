// The harness itself: files come from the plug-in, messages pass both ways,
// parameters and audio reach the plug-in. Independent of what the page shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { openEditor } from './editor_harness.mjs';
import { eventually } from './polling.mjs';

const READY = [0x65, ...Buffer.from('ready')];
const METERS_PREFIX = [0x82, 0x66, ...Buffer.from('meters')];
const startsWith = (bytes, prefix) => prefix.every((b, i) => bytes[i] === b);

// Posts bytes from the page's frame to its parent, as the page posts, and
// collects what arrives at the frame as 'message' events.
async function listenInFrame(frame) {
  await frame.evaluate(() => {
    window.harnessReceived = [];
    window.addEventListener('message', (event) => {
      if (event.data instanceof ArrayBuffer) window.harnessReceived.push([...new Uint8Array(event.data)]);
    });
  });
}
const postFromFrame = (frame, bytes) =>
  frame.evaluate((message) => parent.postMessage(new Uint8Array(message).buffer, '*'), bytes);

test('the bridge serves the page and carries messages, parameters and audio', async () => {
  const editor = await openEditor('octaver');
  try {
    assert.equal(editor.bridge.ready.uri, '/index.html');
    const page = editor.served.find((r) => r.path === '/index.html');
    assert.deepEqual(page, { path: '/index.html', found: true, mime: 'text/html;charset=utf-8' });

    const frame = editor.pageFrame();
    await listenInFrame(frame);
    const before = editor.sent.length;
    await postFromFrame(frame, READY);
    // The entire state, as the plug-in sent it: one indefinite map. The
    // bridge logs a message before the frame has it, so later ones may
    // already be logged; and what the plug-in sent before, such as its
    // answer to the page's own "ready", may still reach the frame: the
    // frame's entire state must be among those sent since.
    const answer = (received) => {
      const sentSince = editor.sent.slice(before).map((bytes) => [...bytes]);
      return received.find((bytes) => bytes[0] === 0xbf && sentSince.some((sent) => isDeepStrictEqual(sent, bytes)));
    };
    // Playwright's own waits' 30 s, for busy cores.
    const received = await eventually(() => frame.evaluate(() => window.harnessReceived), answer, 30000);
    assert.ok(answer(received), 'the frame got no entire state sent since its "ready"');

    const mix = editor.params.find((p) => p.min === 0 && p.max === 1);
    await editor.bridge.request('set', mix.id, 0.25);
    assert.equal((await editor.bridge.request('get', mix.id)).value, 0.25);

    // ["meters", 0.02, 0.3] while audio runs at real-time pace.
    const seconds = (x) => [0xfb, ...new Uint8Array(new Float64Array([x]).buffer).reverse()];
    await postFromFrame(frame, [0x83, ...METERS_PREFIX.slice(1), ...seconds(0.02), ...seconds(0.3)]);
    await editor.bridge.request('audio', 'start');
    await frame.waitForFunction(
      (prefix) => window.harnessReceived.some((m) => prefix.every((b, i) => m[i] === b)), METERS_PREFIX);
    await editor.bridge.request('audio', 'stop');
    assert.ok(editor.sent.some((bytes) => startsWith(bytes, METERS_PREFIX)));
  } finally {
    await editor.close();
  }
});
