import { activateOnKey } from "../../app/activateOnKey";
import { Avatar } from "../../app/Avatar";
import { CategoryBadge } from "../../app/components/CategoryBadge";
import { Panel } from "../../app/components/Panel";
import { StatusBadge } from "../../app/components/StatusBadge";
import type { HomeCard } from "../../app/core/records";
import { deviceDisplayName } from "../../app/deviceNames";
import { formatAverage, formatRelative, isStale } from "../../app/format";
import { formatPulse, pulseMean } from "../../app/pulse";
import { StatTile } from "../../app/components/StatTile";

function SyncBadge({ card, now }: { card: HomeCard; now: Date }) {
  if (card.last_error_code) return <StatusBadge variant="danger">Sync error</StatusBadge>;
  if (card.last_sync_success_at) {
    return card.latest && isStale(card.latest.taken_at, now) ? (
      <StatusBadge variant="warning">Stale</StatusBadge>
    ) : (
      <StatusBadge variant="success">Synced</StatusBadge>
    );
  }
  return <StatusBadge variant="neutral">Not synced</StatusBadge>;
}

export function PersonCard({ card, now, onOpen }: { card: HomeCard; now: Date; onOpen: () => void }) {
  const { latest, avg7 } = card;
  return (
    <Panel
      hoverable
      role="button"
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={activateOnKey(onOpen)}
      data-person-card={card.person_id}
    >
      <div className="flex items-start gap-3">
        <Avatar name={card.person_name} size="lg" />
        <div className="min-w-0 flex-1">
          <div className="truncate text-lg font-bold">{card.person_name}</div>
          <div className="truncate text-sm text-text-secondary">{latestSourceText(latest)}</div>
        </div>
        <SyncBadge card={card} now={now} />
      </div>
      {/* Equal thirds while the values fit; a longer value (an average with decimals) widens its own tile. */}
      <div className="mt-4 grid grid-cols-[repeat(3,1fr)] gap-3">
        {latest ? (
          <StatTile
            value={`${latest.systolic}/${latest.diastolic}`}
            label="Latest"
            note={<CategoryBadge systolic={latest.systolic} diastolic={latest.diastolic} />}
          />
        ) : (
          <StatTile value="--/--" label="No readings" />
        )}
        {avg7 ? (
          <StatTile
            value={`${formatAverage(avg7.systolic)}/${formatAverage(avg7.diastolic)}`}
            label="7-day avg"
            note={`${avg7.count} readings`}
          />
        ) : (
          <StatTile value="--/--" label="7-day avg" />
        )}
        <StatTile
          value={latest ? formatPulse(latest.pulse) : "--"}
          label="Pulse bpm"
          note={avg7 ? `avg ${pulseMean(avg7.pulse, avg7.pulse_count, avg7.count, formatAverage)}` : undefined}
        />
      </div>
      <p className="mt-4 text-xs text-text-secondary">
        {latest ? `Last reading: ${formatRelative(latest.taken_at, now)}` : "No readings yet"}
      </p>
    </Panel>
  );
}

/** Where the latest reading came from: a monitor by its name; a reading typed in is no device. */
function latestSourceText(latest: HomeCard["latest"]): string {
  if (!latest) return "No bound device yet";
  return latest.source === "manual" ? "Last reading entered by hand" : deviceDisplayName(latest.device_identifier);
}
