import { useCallback, useRef, useState } from "react";

export type BusyKind = "pairing" | "syncing" | "clock" | "assigning" | "unbinding" | "toggling";

/**
 * Which action runs on each monitor. A monitor runs one action at a time: another asked for
 * while one runs (a second click before the first has shown) is not started. Monitors are
 * independent, so actions on different monitors run side by side.
 */
export function useBusyMarkers() {
  const [markers, setMarkers] = useState<ReadonlyMap<string, BusyKind>>(new Map());
  // Read and written at once, before React has shown the marker: a double click sees the first click's.
  const running = useRef(new Set<string>());

  const run = useCallback(async (kind: BusyKind, bleId: string, action: () => Promise<void>): Promise<void> => {
    if (running.current.has(bleId)) return;
    running.current.add(bleId);
    setMarkers((current) => new Map(current).set(bleId, kind));
    try {
      await action();
    } finally {
      running.current.delete(bleId);
      setMarkers((current) => {
        const next = new Map(current);
        next.delete(bleId);
        return next;
      });
    }
  }, []);

  const busyWith = useCallback((bleId: string) => markers.get(bleId) ?? null, [markers]);
  const anyBusy = useCallback((kind: BusyKind) => [...markers.values()].includes(kind), [markers]);
  return { run, busyWith, anyBusy };
}
