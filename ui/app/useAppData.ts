import { useCallback, useEffect, useState } from "react";
import { checkForUpdates, ensureAppDb, getHomeCards, listOmronPairedDevices } from "./core/commands";
import type { HomeCard, PairedDevice } from "./core/records";
import { failureText } from "./errorMessage";
import { toast } from "./toast";
import { updateDismissedVersionKey, updateNotice } from "./updateNotice";
import { useLatestCall } from "./useLatestCall";

export interface AppData {
  cards: HomeCard[];
  devices: PairedDevice[];
  loading: boolean;
  loadError: string | null;
  /** Reloads both shared lists; rejects when either call fails, keeping that list as it was. */
  reload: () => Promise<void>;
}

/** The root's shared lists, loaded once at start-up and on every reload. */
export function useAppData(): AppData {
  const [cards, setCards] = useState<HomeCard[]>([]);
  const [devices, setDevices] = useState<PairedDevice[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  // One per list, so that either list's answer counts on its own.
  const cardsCall = useLatestCall();
  const devicesCall = useLatestCall();
  const startUpCall = useLatestCall();

  const reload = useCallback(async () => {
    await Promise.all([
      cardsCall(getHomeCards, { done: setCards }),
      devicesCall(listOmronPairedDevices, { done: setDevices }),
    ]);
  }, [cardsCall, devicesCall]);

  useEffect(() => {
    void (async () => {
      const loadedHere = await startUpCall(
        async () => {
          await ensureAppDb();
          await reload();
        },
        {
          done: () => setLoadError(null),
          failed: (failure) => setLoadError(failureText(failure)),
        },
      );
      if (!loadedHere) return;
      setLoading(false);
      await startUpCall(checkForUpdates, {
        done: (result) => {
          const notice = updateNotice(result, localStorage.getItem(updateDismissedVersionKey));
          if (notice) toast.info(notice);
        },
        // The start-up update check is silent when it fails.
        failed: () => undefined,
      });
    })();
  }, [reload, startUpCall]);

  return { cards, devices, loading, loadError, reload };
}
