import type { FailureNotice } from "../failureNotice";

/** A failure shown where the user is: the message in a red box, the core's own text under it, then what to try. */
export function FailureBox({ notice, hint }: { notice: FailureNotice; hint?: string }) {
  return (
    <div className="mt-3">
      <div role="alert" className="rounded-md border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
        <p>{notice.message}</p>
        {notice.detail && <p className="mt-1 text-xs break-words text-red-800">{notice.detail}</p>}
      </div>
      {hint && <p className="mt-2 text-sm text-text-secondary">{hint}</p>}
    </div>
  );
}
