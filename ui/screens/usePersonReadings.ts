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

  const load = useCallback(async () => {
    const request = ++latestRequest.current;
    setLoading(true);
    setError(null);
    try {
      const next = await getPersonReadings(personId, days, readingsLimit);
      if (request === latestRequest.current) setReadings(next);
    } catch (failure) {
      if (request === latestRequest.current) setError(failureText(failure));
    } finally {
      if (request === latestRequest.current) setLoading(false);
    }
  }, [personId, days]);

  useEffect(() => {
    void load();
    return () => {
      // Answers for a request made before the screen went away are ignored.
      latestRequest.current++;
    };
  }, [load]);

  return { readings, loading, error, load };
}
