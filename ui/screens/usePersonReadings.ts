import { useCallback, useEffect, useRef, useState } from "react";
import { getPersonReadings } from "../app/core/commands";
import type { PersonReading } from "../app/core/records";
import { failureText } from "../app/errorMessage";

/** The most rows the person view ever asks for. */
export const readingsLimit = 200;

/** A person's readings over the last `days` days; a late answer to an older request is dropped. */
export function usePersonReadings(personId: number, days: number) {
  const [readings, setReadings] = useState<PersonReading[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const latestRequest = useRef(0);
  // A load asked for by an action that began before the person or range changed (a sync) is
  // for what is shown now, never for the earlier person.
  const shown = useRef({ personId, days });
  shown.current = { personId, days };

  const load = useCallback(async () => {
    const request = ++latestRequest.current;
    setLoading(true);
    setError(null);
    try {
      const next = await getPersonReadings(shown.current.personId, shown.current.days, readingsLimit);
      if (request === latestRequest.current) setReadings(next);
    } catch (failure) {
      if (request === latestRequest.current) setError(failureText(failure));
    } finally {
      if (request === latestRequest.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    return () => {
      // Answers for a request made before the screen went away are ignored.
      latestRequest.current++;
    };
  }, [load, personId, days]);

  return { readings, loading, error, load };
}
