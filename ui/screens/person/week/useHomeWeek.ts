import { useState } from "react";
import { shiftIsoDate } from "../../../app/calendarDate";
import { getHomeBpSummary } from "../../../app/core/commands";
import type { HomeBpSummary } from "../../../app/core/records";
import { useShownLoad } from "../../../app/useShownLoad";

const weekDays = 7;

/**
 * A person's home-measurement week: the one ending on their latest reading's date (`latestDate`) first, then
 * earlier or later ones week by week. A late answer to an earlier request is dropped.
 */
export function useHomeWeek(personId: number, latestDate: string | null) {
  // The chosen week belongs to its person: showing someone else starts again at their latest week.
  const [chosen, setChosen] = useState<{ personId: number; endDate: string } | null>(null);
  const endDate = chosen?.personId === personId ? chosen.endDate : null;
  const {
    value: summary,
    loading,
    error,
    load,
  } = useShownLoad<{ personId: number; endDate: string | null }, HomeBpSummary | null>(
    { personId, endDate },
    (shown) => getHomeBpSummary(shown.personId, shown.endDate ?? undefined),
    null,
  );

  const moveBy = (weeks: number) => {
    if (!summary) return;
    const next = shiftIsoDate(summary.period_end, weeks * weekDays);
    const reachesLatest = latestDate === null || next >= latestDate;
    setChosen(weeks > 0 && reachesLatest ? null : { personId, endDate: next });
  };

  return {
    summary,
    loading,
    error,
    load,
    /** Whether a later week than the one shown can be chosen. */
    hasLater: endDate !== null,
    showEarlier: () => moveBy(-1),
    showLater: () => moveBy(1),
  };
}

export type HomeWeek = ReturnType<typeof useHomeWeek>;
