import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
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

// findBy and waitFor give up after one second by default, which a dialog's close on a busy
// two-core machine can outlast; a wait that ends early still fails within the test's time-out.
configure({ asyncUtilTimeout: 5_000 });

afterEach(cleanup);
