import { ChevronRightIcon } from "@heroicons/react/20/solid";
import type { HomeBpSummary } from "../../../app/core/records";
import { protocolSentence } from "../../../app/homeBpTexts";

/** The home-measurement protocol in plain words, folded away until asked for. */
export function HowToMeasure({ summary: { threshold, min_readings } }: { summary: HomeBpSummary }) {
  return (
    <details className="group mt-4 text-sm">
      <summary className="inline-flex cursor-pointer items-center gap-1 rounded-md font-semibold text-primary-700 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary-600 [&::-webkit-details-marker]:hidden">
        <ChevronRightIcon className="size-4 transition-transform group-open:rotate-90" aria-hidden="true" />
        How to measure
      </summary>
      <div className="mt-2 space-y-2 text-text-secondary">
        <p>
          Measure for up to 7 days in a row before a visit to your doctor. Each morning, before breakfast and before
          taking any medication, and each evening, sit quietly and take two readings about a minute apart.
        </p>
        <p>
          The first day is left out, because readings on it tend to run higher. All other readings are averaged. At
          least {min_readings} readings are needed for the average to be relied on.
        </p>
        <p>
          A home average of {threshold.systolic} mmHg systolic or {threshold.diastolic} mmHg diastolic or more is at or
          above the home threshold. The week only reports what was measured; talk to your doctor about what it means for
          you.
        </p>
        <p>{protocolSentence}</p>
      </div>
    </details>
  );
}
