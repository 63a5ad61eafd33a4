import { useState } from "react";
import { syncOmronPersonDevice } from "../../app/core/commands";
import { toast } from "../../app/toast";
import { useFailure } from "../../app/useFailure";

/**
 * Syncs people's monitors from the person view. Each running sync belongs to its person, so showing someone
 * else while it runs leaves their "Sync now" free. A sync ends in a toast either way; after a sync that ran,
 * `reloadShown` loads what the view shows.
 */
export function usePersonSync(onDataChanged: () => Promise<void>, reloadShown: () => Promise<void>) {
  const [syncingIds, setSyncingIds] = useState<ReadonlySet<number>>(new Set());
  const failure = useFailure();

  const sync = async (personId: number) => {
    setSyncingIds((ids) => new Set(ids).add(personId));
    let answered = false;
    try {
      const result = await syncOmronPersonDevice(personId);
      // A run where one of the person's monitors failed still kept the others' readings.
      answered = true;
      if (result.success) toast.success(result.message);
      else failure.toast(result.message, { family: "monitor" });
    } catch (reason) {
      failure.toast(reason, { family: "monitor" });
    }
    // The cards show the run's outcome either way; a failed refresh is not a failed sync.
    await onDataChanged().catch(() => undefined);
    if (answered) await reloadShown();
    setSyncingIds((ids) => {
      const rest = new Set(ids);
      rest.delete(personId);
      return rest;
    });
  };

  return { isSyncing: (personId: number) => syncingIds.has(personId), sync };
}
