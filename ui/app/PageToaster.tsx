import { Toaster } from "sonner";

/**
 * The one toast area: top right, newest on top, four seconds each, three at most. It starts
 * below the page header so a toast never covers the screen's own actions.
 */
export function PageToaster() {
  return (
    <Toaster
      position="top-right"
      expand
      visibleToasts={3}
      duration={4000}
      offset={{ top: 96, right: 24 }}
      toastOptions={{
        style: { borderRadius: "6px", fontFamily: "var(--font-sans)" },
        // A failure's advice leads; the core's own words under it are its detail. The toast area's own
        // rules would win over plain utility classes.
        classNames: { title: "font-semibold!", description: "mt-0.5 text-xs! text-text-secondary!" },
      }}
    />
  );
}
