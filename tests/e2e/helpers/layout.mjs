// What a zoomed window must not do: push anything past its right edge, scroll past its main area,
// nest scroll areas, hide a control beyond a scroll, cut a text short, or offer a control too
// small to hit.
import assert from "node:assert/strict";

/** The smallest target a pointer must be able to hit, in CSS pixels. */
export const minimumTarget = 24;

const interactive =
  'a[href], button, input, select, textarea, [role="button"], [role="menuitem"], [role="option"], [role="tab"], [role="checkbox"], [role="switch"], [role="link"]';

/** Every problem of what the page shows now, one line each. `scrollers` may scroll sideways (tables). */
export function layoutProblems(page, scrollers = '[role="region"][aria-label="Readings"]') {
  return page.evaluate(
    ({ interactive, minimumTarget, scrollers }) => {
      const problems = [];
      const width = document.documentElement.clientWidth;
      const name = (element) =>
        `${element.tagName.toLowerCase()}${element.getAttribute("aria-label") ? `[${element.getAttribute("aria-label")}]` : ""} "${(element.textContent ?? "").trim().slice(0, 40)}"`;
      const shown = (element) => {
        const box = element.getBoundingClientRect();
        const style = getComputedStyle(element);
        return box.width > 0 && box.height > 0 && style.visibility !== "hidden" && style.display !== "none";
      };
      if (document.documentElement.scrollWidth > width + 1) {
        problems.push(`the page scrolls sideways: ${document.documentElement.scrollWidth} > ${width}`);
      }
      // Where the main area scrolls on its own, the window itself must not: what it would scroll to is blank.
      const scrolls = (element) => {
        const overflow = getComputedStyle(element).overflowY;
        return (overflow === "auto" || overflow === "scroll") && element.scrollHeight > element.clientHeight + 1;
      };
      const windowScrolls = document.documentElement.scrollHeight > document.documentElement.clientHeight + 1;
      const main = document.querySelector("main");
      if (main && windowScrolls && getComputedStyle(main).overflowY === "auto") {
        problems.push(
          `the window scrolls past the main area: ${document.documentElement.scrollHeight} > ${document.documentElement.clientHeight}`,
        );
      }
      // One vertical scroll area per screen; a dialog over it may have its own.
      const scrollAreas = [...document.body.querySelectorAll("*")].filter(
        (element) => shown(element) && !element.closest('[role="dialog"]') && scrolls(element),
      );
      if (scrollAreas.length + (windowScrolls ? 1 : 0) > 1) {
        problems.push(
          `scroll areas nest: ${[windowScrolls ? "the window" : "", ...scrollAreas.map(name)].filter(Boolean).join(", ")}`,
        );
      }
      // A control in a box that scrolls sideways must be reachable without scrolling it.
      for (const scroller of document.querySelectorAll(scrollers)) {
        const edge = scroller.getBoundingClientRect().left + scroller.clientWidth;
        for (const control of scroller.querySelectorAll(interactive)) {
          if (shown(control) && control.getBoundingClientRect().right > edge + 1) {
            problems.push(`behind a sideways scroll: ${name(control)}`);
          }
        }
      }
      for (const element of document.body.querySelectorAll("*")) {
        if (!shown(element) || element.closest(scrollers)) continue;
        const box = element.getBoundingClientRect();
        // Headless UI's focus guards and similar helpers sit at one pixel, out of sight.
        if (box.width <= 1 && box.height <= 1) continue;
        if (box.left < -1 || box.right > width + 1) {
          problems.push(`outside the window (${Math.round(box.left)}..${Math.round(box.right)}): ${name(element)}`);
        }
        const style = getComputedStyle(element);
        if (style.textOverflow === "ellipsis" && element.scrollWidth > element.clientWidth + 1) {
          problems.push(`text cut short: ${name(element)}`);
        }
      }
      for (const element of document.querySelectorAll(interactive)) {
        if (!shown(element)) continue;
        const box = element.getBoundingClientRect();
        if (box.width < minimumTarget || box.height < minimumTarget) {
          problems.push(`target ${Math.round(box.width)}×${Math.round(box.height)}: ${name(element)}`);
        }
      }
      return problems;
    },
    { interactive, minimumTarget, scrollers },
  );
}

/** Fails when what the page shows now pushes past the window, cuts a text or has a too small target. */
export async function assertFits(page, screenName) {
  assert.deepEqual(await layoutProblems(page), [], `layout of ${screenName}`);
}
