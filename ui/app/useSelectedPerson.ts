import { useEffect, useState } from "react";
import type { HomeCard } from "./core/records";
import type { View } from "./navigation/view";

/**
 * The person the switcher shows: the person of a person or profile screen, else the previous
 * choice while that person is still listed, else the first person.
 */
export function useSelectedPerson(view: View, cards: readonly HomeCard[]) {
  const [selectedId, setSelectedId] = useState<number | undefined>(cards[0]?.person_id);

  useEffect(() => {
    if (view.screen === "person" || view.screen === "profile") {
      setSelectedId(view.personId);
      return;
    }
    setSelectedId((current) => (cards.some((card) => card.person_id === current) ? current : cards[0]?.person_id));
  }, [view, cards]);

  const shown = cards.find((card) => card.person_id === selectedId) ?? cards[0];
  return { selectedId, shown, select: setSelectedId };
}
