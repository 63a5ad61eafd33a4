// axe-core run inside the page: one call per screen checks what it shows.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";

const axeSource = await readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/**
 * The serious and critical violations on what the page shows now, one line each. A logo (text inside
 * role "img") keeps its colours: contrast rules exempt logotypes.
 */
export async function seriousViolations(page) {
  // Colours are read at rest, not halfway through a dialog's fade. A transition that a newer one
  // cancels rejects its promise; the newer one is waited for in the next pass.
  await page.evaluate(async () => {
    for (;;) {
      const running = document
        .getAnimations()
        .filter((animation) => animation instanceof CSSTransition && animation.playState !== "finished");
      if (running.length === 0) return;
      await Promise.all(running.map((animation) => animation.finished.catch(() => undefined)));
    }
  });
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { resultTypes: ["violations"], elementRef: true });
    return violations
      .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
      .map((violation) => ({
        ...violation,
        nodes: violation.nodes.filter(
          (node) => !(violation.id === "color-contrast" && node.element?.closest('[role="img"]')),
        ),
      }))
      .filter((violation) => violation.nodes.length > 0)
      .map(
        (violation) =>
          `${violation.id} (${violation.impact}): ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`,
      );
  });
}

/** Fails when the screen shown now has a serious or critical accessibility violation. */
export async function assertAccessible(page, screenName) {
  assert.deepEqual(await seriousViolations(page), [], `accessibility of ${screenName}`);
}
