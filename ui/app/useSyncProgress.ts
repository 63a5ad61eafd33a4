import { useEffect, useState } from "react";
import { getSyncProgress } from "./core/commands";

/** The sync to follow: a monitor's, or the one started for a person. */
export type SyncTarget = { bleId: string } | { personId: number };

const pollInterval = 400;

/**
 * The progress line of a sync while its call is pending (`target` null when none is), asked of
 * the core every few hundred milliseconds; null until the core reports one.
 */
export function useSyncProgress(target: SyncTarget | null): string | null {
  const [text, setText] = useState<string | null>(null);
  const bleId = target && "bleId" in target ? target.bleId : undefined;
  const personId = target && "personId" in target ? target.personId : undefined;
  const active = target !== null;

  useEffect(() => {
    if (!active) return;
    let gone = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const entries = await getSyncProgress();
        if (gone) return;
        const entry = entries.find((line) =>
          bleId !== undefined ? line.ble_id === bleId : line.person_id === personId,
        );
        setText(entry ? entry.text : null);
      } catch {
        // A missed answer only delays the next line.
      }
      if (!gone) timer = setTimeout(poll, pollInterval);
    };
    void poll();
    return () => {
      gone = true;
      clearTimeout(timer);
      setText(null);
    };
  }, [active, bleId, personId]);

  return active ? text : null;
}
