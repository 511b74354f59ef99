// Waiting in browser tests: for a while, or until a condition holds.
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `read` until `accept` holds for its result or time runs out; returns
// the last result, which the caller asserts on.
export async function eventually(read, accept, timeoutMs = 3000) {
  const end = Date.now() + timeoutMs;
  let value = await read();
  while (!accept(value) && Date.now() < end) {
    await sleep(20);
    value = await read();
  }
  return value;
}
