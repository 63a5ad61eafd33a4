import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BluetoothStep } from "../../screens/setup/BluetoothStep";
import { setTransport } from "../bridge/invoke";
import { createTestTransport } from "../bridge/testTransport";
import { PlatformProvider } from "./PlatformProvider";

function showBluetoothStep(platform: () => unknown) {
  setTransport(createTestTransport({ app_platform: platform }).transport);
  render(
    <PlatformProvider>
      <BluetoothStep onBack={() => undefined} onContinue={() => undefined} />
    </PlatformProvider>,
  );
}

describe("platform texts", () => {
  it("tell a Linux user about BlueZ and switching Bluetooth on, without a permission dialog", async () => {
    showBluetoothStep(() => "linux");
    await screen.findByText("Make sure Bluetooth is switched on.");
    expect(screen.getByText(/through BlueZ\. Linux shows no permission dialog\./)).toBeInTheDocument();
    expect(screen.getByText(/bluetoothctl power on/)).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Bluetooth on this computer" })).toBeInTheDocument();
    expect(screen.queryByText(/macOS|Privacy & Security/)).not.toBeInTheDocument();
  });

  it.each([
    ["on macOS", () => "macos"],
    [
      "when the shell cannot say",
      () => {
        throw "Command app_platform not found";
      },
    ],
  ])("keep the macOS words %s", async (_case, platform) => {
    showBluetoothStep(platform);
    expect(await screen.findByText("When you continue, macOS may show a permission dialog.")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Bluetooth permission" })).toBeInTheDocument();
    expect(screen.getByText('Click "Allow" to grant Bluetooth access.')).toHaveClass("font-bold");
    expect(
      screen.getByText("You can change this later in System Settings > Privacy & Security > Bluetooth."),
    ).toBeInTheDocument();
  });
});
