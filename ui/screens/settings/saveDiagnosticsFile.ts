import { diagnosticsArchive, saveDiagnostics } from "../../app/core/commands";
import { downloadFile } from "../../app/downloadFile";
import { isNoSaveDialog } from "../../app/noSaveDialog";

export type DiagnosticsOutcome =
  { kind: "saved"; path: string | null } | { kind: "canceled" } | { kind: "downloaded"; fileName: string };

function bytesOf(base64: string) {
  return Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
}

/**
 * Saves the diagnostics archive where the user chooses in the core's save dialog; where there is
 * none, the browser downloads it. Rejects with the core's text when the archive cannot be made or
 * written.
 */
export async function saveDiagnosticsFile(): Promise<DiagnosticsOutcome> {
  let result;
  try {
    result = await saveDiagnostics();
  } catch (failure) {
    if (!isNoSaveDialog(failure)) throw failure;
    const archive = await diagnosticsArchive();
    downloadFile(bytesOf(archive.bytes_base64), archive.file_name, "application/gzip");
    return { kind: "downloaded", fileName: archive.file_name };
  }
  return result.saved ? { kind: "saved", path: result.path } : { kind: "canceled" };
}
