import { PersonView } from "../screens/person/PersonView";
import { Dashboard } from "../screens/dashboard/Dashboard";
import { DevicesScreen } from "../screens/devices/DevicesScreen";
import { ProfileDetails } from "../screens/profiles/ProfileDetails";
import { ProfilesScreen } from "../screens/profiles/ProfilesScreen";
import { SettingsScreen } from "../screens/settings/SettingsScreen";
import { SetupWizard } from "../screens/setup/SetupWizard";
import type { HomeCard, PairedDevice } from "./core/records";
import { useNavigation } from "./navigation/useNavigation";
import { SidebarLayout } from "./SidebarLayout";
import { useAppData, type AppData } from "./useAppData";
import { useFirstRunWizard } from "./useFirstRunWizard";
import { useReloadOutcome } from "./useReloadOutcome";

/** A person has an assigned monitor when an enabled paired monitor is bound to them. */
function hasAssignedMonitor(devices: readonly PairedDevice[], personId: number): boolean {
  return devices.some((device) => device.bound_person_id === personId && !device.is_disabled);
}

function cardOf(cards: readonly HomeCard[], personId: number): HomeCard | undefined {
  return cards.find((card) => card.person_id === personId);
}

function CurrentScreen({ cards, devices, loading, loadError, reload }: AppData) {
  const { view } = useNavigation();
  const dashboard = <Dashboard cards={cards} loading={loading} loadError={loadError} />;
  switch (view.screen) {
    case "person": {
      const card = cardOf(cards, view.personId);
      // An archived or deleted person falls back to the dashboard while the view stays.
      if (!card) return dashboard;
      return (
        <PersonView
          card={card}
          hasAssignedMonitor={hasAssignedMonitor(devices, card.person_id)}
          onDataChanged={reload}
        />
      );
    }
    case "profile":
      return (
        <ProfileDetails
          personId={view.personId}
          personName={cardOf(cards, view.personId)?.person_name}
          onDataChanged={reload}
        />
      );
    case "profiles":
      return <ProfilesScreen cards={cards} onDataChanged={reload} />;
    case "devices":
      return <DevicesScreen cards={cards} onDataChanged={reload} />;
    case "settings":
      return <SettingsScreen />;
    default:
      return dashboard;
  }
}

/** Loads the shared data and decides what fills the window. */
export function AppRoot() {
  const data = useAppData();
  useReloadOutcome();
  const wizard = useFirstRunWizard(data.loading, data.loadError, data.cards.length, data.reload);
  if (wizard.visible) {
    return <SetupWizard cards={data.cards} devices={data.devices} onRefresh={data.reload} onComplete={wizard.finish} />;
  }
  return (
    <SidebarLayout cards={data.cards}>
      <CurrentScreen {...data} />
    </SidebarLayout>
  );
}
