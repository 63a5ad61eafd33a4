import type { UpdateCheckResult } from "./core/records";

/** The page's one stored value: the last update version whose notice the user has seen. */
export const updateDismissedVersionKey = "moravelle.updateDismissedVersion";

/** The start-up notice for an available update, or nothing when there is none or it was seen. */
export function updateNotice(result: UpdateCheckResult, dismissedVersion: string | null): string | undefined {
  if (!result.available || !result.version || result.version === dismissedVersion) return undefined;
  return `Moravelle v${result.version} is available — go to Settings to update.`;
}
