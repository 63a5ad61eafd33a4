import { useEffect, useState } from "react";
import { getHomeCards, listMedications } from "../../../app/core/commands";
import type { Medication } from "../../../app/core/records";
import { useLatestCall } from "../../../app/useLatestCall";

/** Each name once, whatever its letter case, in alphabetical order; the first spelling met is kept. */
export function distinctNames(periods: readonly Medication[]): string[] {
  const byKey = new Map<string, string>();
  for (const { name } of periods) {
    const key = name.trim().toLocaleLowerCase();
    if (!byKey.has(key)) byKey.set(key, name.trim());
  }
  return [...byKey.values()].sort((a, b) => a.localeCompare(b));
}

/** The medication names already used by anyone in the household, offered as a name is typed. */
export function useHouseholdMedicationNames(): string[] {
  const [names, setNames] = useState<string[]>([]);
  const call = useLatestCall();
  useEffect(() => {
    void call(
      async () => {
        const cards = await getHomeCards();
        const lists = await Promise.all(cards.map((card) => listMedications(card.person_id)));
        return distinctNames(lists.flat());
      },
      // Suggestions are a help; without them the name is typed in full.
      { done: setNames, failed: () => undefined },
    );
  }, [call]);
  return names;
}
