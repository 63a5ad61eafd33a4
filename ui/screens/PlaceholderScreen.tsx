import { PageHeader } from "../app/components/PageHeader";
import { Panel } from "../app/components/Panel";

/** Stands in for a screen that is not built yet. */
export function PlaceholderScreen({ title }: { title: string }) {
  return (
    <>
      <PageHeader title={title} />
      <Panel>
        <p className="text-sm text-text-secondary">This screen is not available yet.</p>
      </Panel>
    </>
  );
}
