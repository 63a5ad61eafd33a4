import { useEffect, useState, type ReactNode } from "react";
import { appPlatform } from "../core/commands";
import type { Platform } from "../core/records";
import { PlatformContext } from "./platformTexts";

/** Asks the shell once which platform the page runs on and hands the answer to every screen. */
export function PlatformProvider({ children }: { children: ReactNode }) {
  const [platform, setPlatform] = useState<Platform | null>(null);
  useEffect(() => {
    let gone = false;
    appPlatform()
      .then((answer) => {
        if (!gone) setPlatform(answer);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, []);
  return <PlatformContext.Provider value={platform}>{children}</PlatformContext.Provider>;
}
