import { toast as sonner } from "sonner";

/** The page's four toast kinds; every screen shows them in the one toast area of the root. */
export const toast = {
  success: (text: string) => void sonner.success(text),
  error: (text: string) => void sonner.error(text),
  info: (text: string) => void sonner.info(text),
  plain: (text: string) => void sonner(text),
};
