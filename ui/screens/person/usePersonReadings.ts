import { getPersonReadings } from "../../app/core/commands";
import type { PersonReading } from "../../app/core/records";
import { useShownLoad } from "../../app/useShownLoad";

/** The most rows the person view ever asks for. */
export const readingsLimit = 200;

const noReadings: PersonReading[] = [];

/** A person's readings over the last `days` days; a late answer to an older request is dropped. */
export function usePersonReadings(personId: number, days: number) {
  const { value, loading, error, load } = useShownLoad(
    { personId, days },
    (shown) => getPersonReadings(shown.personId, shown.days, readingsLimit),
    noReadings,
  );
  return { readings: value, loading, error, load };
}
