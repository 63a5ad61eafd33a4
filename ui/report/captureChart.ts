import { toCanvas } from "html-to-image";

/** The chart block as a PNG picture, with its size in pixels. */
export interface ChartPicture {
  png: string;
  width: number;
  height: number;
}

// A drawn chart has its line paths (the chart library draws them only once it has measured its
// box) or says why there is none; anything else is still the loading placeholder.
const drawnChart = ".recharts-line, [data-chart-empty]";

/** Resolves true once the block shows a drawn chart, false when `timeoutMs` passes first. */
export function waitForDrawnChart(block: HTMLElement, timeoutMs: number): Promise<boolean> {
  const drawn = () => block.querySelector(drawnChart) !== null;
  if (drawn()) return Promise.resolve(true);
  return new Promise((resolve) => {
    const finish = (result: boolean) => {
      observer.disconnect();
      clearTimeout(timer);
      resolve(result);
    };
    const observer = new MutationObserver(() => {
      if (drawn()) finish(true);
    });
    const timer = setTimeout(() => finish(false), timeoutMs);
    observer.observe(block, { childList: true, subtree: true });
  });
}

/**
 * Pictures the block through an off-screen copy at twice its CSS size on white; null when that
 * fails. The copy lets the picture grow past the block's own height and scroll limits. The
 * browser itself draws the copy, so the legend dots stay beside their labels as they are.
 */
export async function captureChart(block: HTMLElement): Promise<ChartPicture | null> {
  const copy = block.cloneNode(true) as HTMLElement;
  Object.assign(copy.style, {
    position: "fixed",
    left: "-10000px",
    top: "0",
    zIndex: "-1",
    width: `${block.getBoundingClientRect().width}px`,
    height: "auto",
    maxHeight: "none",
    overflow: "visible",
    background: "#ffffff",
  });
  document.body.appendChild(copy);
  try {
    const canvas = await toCanvas(copy, {
      pixelRatio: 2,
      backgroundColor: "#ffffff",
      skipFonts: true,
      // The picture is drawn from the copy's own box, not from where it sits in the window.
      style: { position: "static", left: "auto", top: "auto" },
    });
    if (canvas.width === 0 || canvas.height === 0) return null;
    return { png: canvas.toDataURL("image/png"), width: canvas.width, height: canvas.height };
  } catch {
    return null;
  } finally {
    copy.remove();
  }
}
