import { failureText } from "./errorMessage";

/** The core's answer where it has no window to ask in: the dev server, in a browser. */
const noSaveDialog = "Saving files is not available in the dev server.";

/**
 * Whether a save command failed only because the core has no save dialog, where the browser's
 * download is the way to save. Any other failure means the file the user chose was not written.
 */
export function isNoSaveDialog(failure: unknown): boolean {
  return failureText(failure) === noSaveDialog;
}
