import { Fragment } from "react";
import { CheckIcon } from "@heroicons/react/20/solid";
import type { WizardStep } from "./wizardStartStep";

const labels = ["Profiles", "Bluetooth", "Pair", "Assign", "Sync", "Done"] as const;

export function StepIndicator({ current }: { current: WizardStep }) {
  return (
    <ol aria-label="Setup steps" className="flex items-start justify-center">
      {labels.map((label, index) => {
        const step = index + 1;
        const done = step < current;
        const isCurrent = step === current;
        return (
          <Fragment key={label}>
            {index > 0 && (
              <li
                aria-hidden="true"
                className={`mx-1 mt-4 h-0.5 w-8 ${step - 1 < current ? "bg-indigo-600" : "bg-gray-200"}`}
              />
            )}
            <li className="flex w-16 flex-col items-center gap-1" aria-current={isCurrent ? "step" : undefined}>
              <span
                className={`flex size-8 items-center justify-center rounded-full text-sm font-semibold ${
                  done
                    ? "bg-indigo-600 text-white"
                    : isCurrent
                      ? "bg-primary-600 text-white"
                      : "bg-surface-raised text-text-secondary"
                }`}
              >
                {done ? <CheckIcon className="size-4" aria-label={`Step ${step} done`} /> : step}
              </span>
              <span
                className={`text-[0.6875rem] ${isCurrent ? "font-semibold text-primary-700" : "text-text-secondary"}`}
              >
                {label}
              </span>
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}
