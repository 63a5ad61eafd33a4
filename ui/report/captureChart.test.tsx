import { afterEach, describe, expect, it, vi } from "vitest";
import { toCanvas } from "html-to-image";
import { captureChart, waitForDrawnChart } from "./captureChart";

vi.mock("html-to-image", () => ({ toCanvas: vi.fn() }));

function chartBlock(inner: string): HTMLElement {
  const block = document.createElement("div");
  block.innerHTML = inner;
  document.body.appendChild(block);
  return block;
}

afterEach(() => {
  document.body.innerHTML = "";
  vi.mocked(toCanvas).mockReset();
});

describe("waitForDrawnChart", () => {
  it("waits for the chart's lines to replace the loading placeholder", async () => {
    const block = chartBlock('<div class="animate-skeleton"></div>');
    const drawn = waitForDrawnChart(block, 5000);
    setTimeout(() => (block.innerHTML = '<svg><g class="recharts-line"></g></svg>'), 20);
    await expect(drawn).resolves.toBe(true);
  });

  it("gives up after its bound while only the placeholder shows", async () => {
    const block = chartBlock('<div class="animate-skeleton"></div><svg class="recharts-surface"></svg>');
    await expect(waitForDrawnChart(block, 30)).resolves.toBe(false);
  });

  it("takes the too-few-readings message as drawn", async () => {
    await expect(waitForDrawnChart(chartBlock("<div data-chart-empty>Not enough data</div>"), 30)).resolves.toBe(true);
  });
});

describe("captureChart", () => {
  it("pictures an off-screen copy at twice the size on white and removes the copy, also on failure", async () => {
    const block = chartBlock("<div data-chart-empty>Not enough data</div>");
    let seen: HTMLElement | undefined;
    vi.mocked(toCanvas).mockImplementation(async (copy, options) => {
      seen = copy;
      expect(copy.isConnected).toBe(true);
      expect(copy).not.toBe(block);
      expect(copy.style.left).toBe("-10000px");
      expect(copy.style.position).toBe("fixed");
      expect(copy.style.background).toContain("rgb(255, 255, 255)");
      expect(options).toMatchObject({ pixelRatio: 2, backgroundColor: "#ffffff" });
      throw new Error("tainted canvas");
    });
    await expect(captureChart(block)).resolves.toBeNull();
    expect(seen?.isConnected).toBe(false);
    expect(document.body.children).toHaveLength(1);
  });
});
