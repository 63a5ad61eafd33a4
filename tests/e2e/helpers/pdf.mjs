// Reads a PDF back with poppler's tools: words with their boxes, embedded images, page pictures.
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { artifacts } from "./browser.mjs";

const run = promisify(execFile);

/** Every page's words with their boxes in points from the top-left corner. */
export async function pdfWords(file) {
  const { stdout } = await run("pdftotext", ["-bbox", file, "-"]);
  return stdout
    .split("<page ")
    .slice(1)
    .map((page) =>
      [...page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
        ([, xMin, yMin, xMax, yMax, text]) => ({
          text: text.replaceAll("&amp;", "&").replaceAll("&apos;", "'").replaceAll("&quot;", '"'),
          xMin: Number(xMin),
          yMin: Number(yMin),
          xMax: Number(xMax),
          yMax: Number(yMax),
        }),
      ),
    );
}

/** Every page's text in reading order, one string per page. */
export async function pdfPages(file) {
  const { stdout } = await run("pdftotext", [file, "-"]);
  return stdout.split("\f").slice(0, -1);
}

/** The images the PDF embeds, one line of `pdfimages -list` each. */
export async function pdfImages(file) {
  const { stdout } = await run("pdfimages", ["-list", file]);
  return stdout.trim().split("\n").slice(2);
}

/** Renders every page to `{name}-{n}.png` among the test artifacts, to be looked at. */
export async function renderPages(file, name) {
  await mkdir(artifacts, { recursive: true });
  await run("pdftoppm", ["-png", "-r", "72", file, path.join(artifacts, name)]);
}
