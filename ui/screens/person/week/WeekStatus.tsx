import { CheckCircleIcon, ExclamationTriangleIcon, InformationCircleIcon } from "@heroicons/react/24/outline";
import type { HomeBpStatus, HomeBpSummary } from "../../../app/core/records";
import { homeStatusNote, homeStatusText } from "../../../app/homeBpTexts";

// Each status has its own icon as well as its colour; every pair keeps text contrast above 4.5:1.
const looks: Record<HomeBpStatus, { icon: typeof CheckCircleIcon; tone: string }> = {
  high: { icon: ExclamationTriangleIcon, tone: "border-orange-200 bg-orange-50 text-orange-800" },
  normal: { icon: CheckCircleIcon, tone: "border-green-200 bg-green-50 text-green-800" },
  insufficient: { icon: InformationCircleIcon, tone: "border-primary-200 bg-primary-50 text-primary-700" },
};

/** The week's status in words beside its icon, and what follows from it. */
export function WeekStatus({ summary }: { summary: HomeBpSummary }) {
  const { icon: Icon, tone } = looks[summary.status];
  const note = homeStatusNote(summary);
  return (
    <div data-home-status={summary.status} className={`flex items-start gap-3 rounded-block border px-4 py-3 ${tone}`}>
      <Icon className="mt-0.5 size-5 shrink-0" aria-hidden="true" />
      <div>
        <p className="font-semibold">{homeStatusText(summary)}</p>
        {note && <p className="text-sm">{note}</p>}
      </div>
    </div>
  );
}
