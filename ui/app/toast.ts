import { toast as sonner } from "sonner";

/**
 * The page's toast kinds; every screen shows them in the one toast area of the root. An
 * error may carry a detail line under its message: the core's own words behind the advice.
 */
export const toast = {
  success: (text: string) => void sonner.success(text),
  error: (text: string, detail?: string) => void sonner.error(text, detail ? { description: detail } : undefined),
  info: (text: string) => void sonner.info(text),
  plain: (text: string) => void sonner(text),
  /** A success that stays until the user closes it, for news the user must not miss. */
  lasting: (text: string, detail: string) =>
    void sonner.success(text, { description: detail, duration: Infinity, closeButton: true }),
};
