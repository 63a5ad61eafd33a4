import { Toaster } from "sonner";

/** The one toast area: top right, newest on top, four seconds each, three at most. */
export function PageToaster() {
  return (
    <Toaster
      position="top-right"
      expand
      visibleToasts={3}
      duration={4000}
      toastOptions={{ style: { borderRadius: "6px", fontFamily: "var(--font-sans)" } }}
    />
  );
}
