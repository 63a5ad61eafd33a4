import { useCallback, useEffect, useRef, useState } from "react";
import { checkForUpdates, ensureAppDb, getHomeCards, listOmronPairedDevices } from "./core/commands";
import type { HomeCard, PairedDevice } from "./core/records";
import { failureText } from "./errorMessage";
import { toast } from "./toast";
import { updateDismissedVersionKey, updateNotice } from "./updateNotice";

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
  const mounted = useRef(true);

  const reload = useCallback(async () => {
    const loadCards = getHomeCards().then((next) => {
      if (mounted.current) setCards(next);
    });
    const loadDevices = listOmronPairedDevices().then((next) => {
      if (mounted.current) setDevices(next);
    });
    await Promise.all([loadCards, loadDevices]);
  }, []);

  useEffect(() => {
    mounted.current = true;
    let gone = false;
    (async () => {
      setLoading(true);
      try {
        await ensureAppDb();
        if (gone) return;
        await reload();
        if (!gone) setLoadError(null);
      } catch (failure) {
        if (!gone) setLoadError(failureText(failure));
      } finally {
        if (!gone) setLoading(false);
      }
      if (gone) return;
      try {
        const result = await checkForUpdates();
        const notice = gone ? undefined : updateNotice(result, localStorage.getItem(updateDismissedVersionKey));
        if (notice) toast.info(notice);
      } catch {
        // The start-up update check is silent when it fails.
      }
    })();
    return () => {
      gone = true;
      mounted.current = false;
    };
  }, [reload]);

  return { cards, devices, loading, loadError, reload };
}
