import type { KeyboardEvent } from "react";

/** Enter or Space act like a click on a block that behaves as a button (not on buttons inside it). */
export function activateOnKey(action: () => void) {
  return (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      action();
    }
  };
}
