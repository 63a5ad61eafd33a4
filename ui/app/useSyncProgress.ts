import { useMemo } from "react";
import { getSyncProgress } from "./core/commands";
import { usePolled } from "./usePolled";

/** The sync to follow: a monitor's, or the one started for a person. */
export type SyncTarget = { bleId: string } | { personId: number };

/**
 * The progress line of a sync while its call is pending (`target` null when none is); null until
 * the core reports one.
 */
export function useSyncProgress(target: SyncTarget | null): string | null {
  const bleId = target && "bleId" in target ? target.bleId : undefined;
  const personId = target && "personId" in target ? target.personId : undefined;
  const active = target !== null;
  const ask = useMemo(
    () =>
      active
        ? async () => {
            const entries = await getSyncProgress();
            const entry = entries.find((line) =>
              bleId !== undefined ? line.ble_id === bleId : line.person_id === personId,
            );
            return entry ? entry.text : null;
          }
        : null,
    [active, bleId, personId],
  );
  return usePolled(ask);
}
