// A read that follows an action can run ahead of the render that answers it; these reads wait for
// the page to show what is expected instead.
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { isDeepStrictEqual } from "node:util";

/** Reads until `read()` deep-equals `expected`; past `timeout` ms fails with the last value it read. */
export async function eventually(read, expected, { timeout = 30_000, message } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const actual = await read();
    if (isDeepStrictEqual(actual, expected)) return;
    if (Date.now() > deadline) assert.deepEqual(actual, expected, message);
    await sleep(50);
  }
}
