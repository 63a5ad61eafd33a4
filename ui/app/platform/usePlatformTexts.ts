import { useContext } from "react";
import { PlatformContext, platformTexts, type PlatformTexts } from "./platformTexts";

export function usePlatformTexts(): PlatformTexts {
  return platformTexts(useContext(PlatformContext));
}
