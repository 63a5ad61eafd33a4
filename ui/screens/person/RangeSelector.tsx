export const rangeChoices = [7, 30, 90] as const;
export type RangeDays = (typeof rangeChoices)[number];

export function RangeSelector({ value, onChange }: { value: RangeDays; onChange: (days: RangeDays) => void }) {
  return (
    <div role="group" aria-label="Range" className="inline-flex gap-1 rounded-block bg-surface-raised p-1">
      {rangeChoices.map((days) => {
        const chosen = days === value;
        return (
          <button
            key={days}
            type="button"
            aria-pressed={chosen}
            onClick={() => onChange(days)}
            className={`rounded-md px-3 py-1 text-sm font-semibold ${
              chosen ? "bg-primary-600 text-white" : "text-text-secondary hover:bg-primary-100 hover:text-primary-700"
            }`}
          >
            {days}d
          </button>
        );
      })}
    </div>
  );
}
