import { useCallback, useState } from "react";

export type BusyKind = "pairing" | "syncing" | "clock" | "assigning";

type Markers = Record<BusyKind, ReadonlySet<string>>;

const none: Markers = { pairing: new Set(), syncing: new Set(), clock: new Set(), assigning: new Set() };

function changed(markers: Markers, kind: BusyKind, bleId: string, busy: boolean): Markers {
  const next = new Set(markers[kind]);
  if (busy) next.add(bleId);
  else next.delete(bleId);
  return { ...markers, [kind]: next };
}

/**
 * Which monitors have a call of each kind running. Every monitor has its own markers, so actions
 * on different monitors run side by side and one ending never clears another's.
 */
export function useBusyMarkers() {
  const [markers, setMarkers] = useState<Markers>(none);

  const run = useCallback(async <T>(kind: BusyKind, bleId: string, action: () => Promise<T>): Promise<T> => {
    setMarkers((current) => changed(current, kind, bleId, true));
    try {
      return await action();
    } finally {
      setMarkers((current) => changed(current, kind, bleId, false));
    }
  }, []);

  const isBusy = useCallback((kind: BusyKind, bleId: string) => markers[kind].has(bleId), [markers]);
  const anyBusy = useCallback((kind: BusyKind) => markers[kind].size > 0, [markers]);
  return { run, isBusy, anyBusy };
}
