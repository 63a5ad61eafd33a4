import { HeartIcon } from "@heroicons/react/24/outline";
import { Button } from "../../app/components/Button";
import { EmptyState } from "../../app/components/EmptyState";
import { PageHeader } from "../../app/components/PageHeader";
import { Panel } from "../../app/components/Panel";
import { Skeleton } from "../../app/components/Skeleton";
import type { HomeCard } from "../../app/core/records";
import { formatCount, isStale } from "../../app/format";
import { useNavigation } from "../../app/navigation/useNavigation";
import { PersonCard } from "./PersonCard";
import { StatTile } from "../../app/components/StatTile";

interface DashboardProps {
  cards: readonly HomeCard[];
  loading: boolean;
  loadError: string | null;
}

function needsAttention(card: HomeCard, now: Date): boolean {
  return !card.latest || isStale(card.latest.taken_at, now);
}

export function Dashboard({ cards, loading, loadError }: DashboardProps) {
  const { navigate } = useNavigation();

  if (loading) {
    return (
      <>
        <PageHeader title="Moravelle" />
        <div className="grid gap-4 md:grid-cols-2">
          {[0, 1].map((key) => (
            <Panel key={key} className="space-y-3">
              <Skeleton height="1.25rem" width="6rem" />
              <Skeleton height="2rem" width="10rem" />
              <Skeleton height="1rem" width="14rem" />
              <Skeleton height="1rem" width="8rem" />
            </Panel>
          ))}
        </div>
      </>
    );
  }

  if (loadError !== null) {
    return (
      <>
        <PageHeader title="Moravelle" />
        <EmptyState
          title="Could not load data"
          description={loadError}
          action={<Button onClick={() => window.location.reload()}>Retry</Button>}
        />
      </>
    );
  }

  const now = new Date();
  return (
    <>
      <PageHeader
        title="Moravelle"
        subtitle={
          cards.length > 0
            ? formatCount(cards.length, "profile tracked", "profiles tracked")
            : "Blood pressure dashboard"
        }
      />
      {cards.length === 0 ? (
        <EmptyState
          icon={HeartIcon}
          title="No people added yet"
          description="Create a profile first, then pair an Omron monitor from Devices."
          action={<Button onClick={() => navigate({ screen: "profiles" })}>Open profiles</Button>}
        />
      ) : (
        <>
          <div className="mb-6 grid grid-cols-3 gap-4">
            <StatTile value={cards.length} label="Profiles" />
            <StatTile value={cards.filter((card) => card.last_sync_success_at).length} label="Synced" />
            <StatTile value={cards.filter((card) => needsAttention(card, now)).length} label="Need Attention" />
          </div>
          {/* Two cards a row only where each has room for its three tiles. */}
          <div className="@container">
            <div className="grid gap-4 @min-[50rem]:grid-cols-2">
              {cards.map((card) => (
                <PersonCard
                  key={card.person_id}
                  card={card}
                  now={now}
                  onOpen={() => navigate({ screen: "person", personId: card.person_id })}
                />
              ))}
            </div>
          </div>
        </>
      )}
    </>
  );
}
