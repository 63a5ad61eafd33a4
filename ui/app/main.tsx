import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles/theme.css";
import { AppRoot } from "./AppRoot";
import { NavigationProvider } from "./navigation/NavigationProvider";
import { PageToaster } from "./PageToaster";
import { PlatformProvider } from "./platform/PlatformProvider";

const root = document.getElementById("root");
if (!root) throw new Error("The page has no #root element");

createRoot(root).render(
  <StrictMode>
    <PlatformProvider>
      <NavigationProvider>
        <AppRoot />
        <PageToaster />
      </NavigationProvider>
    </PlatformProvider>
  </StrictMode>,
);
