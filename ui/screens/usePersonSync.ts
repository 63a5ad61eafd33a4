import { useState } from "react";
import { syncOmronPersonDevice } from "../app/core/commands";
import { errorMessage, failureText } from "../app/errorMessage";
import { toast } from "../app/toast";

/**
 * Syncs people's monitors from the person view. Each running sync belongs to its person, so showing someone
 * else while it runs leaves their "Sync now" free. After a sync that ran, `reloadShown` loads what the view shows.
 */
export function usePersonSync(onDataChanged: () => Promise<void>, reloadShown: () => Promise<void>) {
  const [syncingIds, setSyncingIds] = useState<ReadonlySet<number>>(new Set());

  const sync = async (personId: number) => {
    setSyncingIds((ids) => new Set(ids).add(personId));
    let synced = false;
    try {
      await syncOmronPersonDevice(personId);
      synced = true;
    } catch (failure) {
      toast.error(errorMessage(failureText(failure)));
    }
    // The cards show the run's outcome either way; a failed refresh is not a failed sync.
    await onDataChanged().catch(() => undefined);
    if (synced) await reloadShown();
    setSyncingIds((ids) => {
      const rest = new Set(ids);
      rest.delete(personId);
      return rest;
    });
  };

  return { isSyncing: (personId: number) => syncingIds.has(personId), sync };
}
