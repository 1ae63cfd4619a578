// Waiting on a page, in any browser: an expression polled until it is true (a promise it gives is
// awaited), failing after a generous time-out with what was awaited and what the page logged.
export async function waitForPage(evaluate, expression, { timeoutMs = 60000, what = expression, log = () => [] } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await evaluate(`(async () => Boolean(await (${expression})))()`)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}\n${log().join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
