// Debian's Chromium, headless, driven by playwright-core; no browser is ever downloaded.
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";

export const artifacts = path.resolve(import.meta.dirname, "../artifacts");

/** For what waits on the link (a scan, a pairing, a sync), which a busy machine slows most. */
export const linkWait = { timeout: 60_000 };

export async function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  });
}

/**
 * A fresh page of the given window size, with every page error collected. `zoom` renders it as the
 * window's zoom does: the page lays out in `width`×`height` CSS pixels drawn `zoom` times larger.
 */
export async function openPage(browser, url, { width = 1280, height = 860, zoom = 1 } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    deviceScaleFactor: zoom,
    locale: "en-US",
    timezoneId: "UTC",
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(url);
  return { page, errors, close: () => context.close() };
}

export async function screenshot(page, name) {
  await mkdir(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `${name}.png`), fullPage: false });
}
