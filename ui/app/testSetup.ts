import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// Pure rules run without a DOM; these stand-ins only matter where one exists.
if (typeof Element !== "undefined") {
  // jsdom lays nothing out; the floating menus only need the observer to exist.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  // Dialog transitions wait for running animations; jsdom runs none.
  Element.prototype.getAnimations ??= () => [];
}

afterEach(cleanup);
