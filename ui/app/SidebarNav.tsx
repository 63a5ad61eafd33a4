import type { ComponentType, SVGProps } from "react";
import { Cog6ToothIcon, FolderIcon, HomeIcon, UserGroupIcon } from "@heroicons/react/24/outline";
import type { HomeCard } from "./core/records";
import { useNavigation } from "./navigation/useNavigation";
import type { View } from "./navigation/view";
import { PersonSwitcher } from "./PersonSwitcher";

interface NavItem {
  label: string;
  icon: ComponentType<SVGProps<SVGSVGElement>>;
  screens: ReadonlyArray<View["screen"]>;
  target: View;
}

const navItems: readonly NavItem[] = [
  { label: "Dashboard", icon: HomeIcon, screens: ["home"], target: { screen: "home" } },
  {
    label: "Profiles",
    icon: UserGroupIcon,
    screens: ["profiles", "person", "profile"],
    target: { screen: "profiles" },
  },
  { label: "Devices", icon: FolderIcon, screens: ["devices"], target: { screen: "devices" } },
  { label: "Settings", icon: Cog6ToothIcon, screens: ["settings"], target: { screen: "settings" } },
];

function viewPersonId(view: View): number | undefined {
  return view.screen === "person" || view.screen === "profile" ? view.personId : undefined;
}

interface SidebarNavProps {
  cards: readonly HomeCard[];
  shown: HomeCard | undefined;
  selectedId: number | undefined;
  onOpenPerson: (personId: number) => void;
  /** After any choice: the folded menu closes. */
  onChosen?: () => void;
}

/** The navigation, the people under "Profiles" and the person switcher: the sidebar's content. */
export function SidebarNav({ cards, shown, selectedId, onOpenPerson, onChosen = () => undefined }: SidebarNavProps) {
  const { view, navigate, goHome } = useNavigation();

  const go = (item: NavItem) => {
    if (item.target.screen === "home") goHome();
    else navigate(item.target);
    onChosen();
  };
  const openPerson = (personId: number) => {
    onOpenPerson(personId);
    onChosen();
  };

  return (
    <>
      <nav aria-label="Main" className="flex-1 overflow-y-auto px-3 py-2">
        <ul className="space-y-1">
          {navItems.map((item) => {
            const current = item.screens.includes(view.screen);
            return (
              <li key={item.label}>
                <button
                  type="button"
                  onClick={() => go(item)}
                  aria-current={current ? "page" : undefined}
                  className={`group flex w-full items-center gap-3 rounded-md px-3 py-2 text-sm font-semibold ${
                    current ? "bg-gray-100 text-indigo-600" : "text-gray-700 hover:bg-gray-50 hover:text-indigo-600"
                  }`}
                >
                  <item.icon
                    aria-hidden="true"
                    className={`size-5 shrink-0 ${current ? "text-indigo-600" : "text-gray-400 group-hover:text-indigo-600"}`}
                  />
                  {item.label}
                </button>
                {item.target.screen === "profiles" && cards.length > 0 && (
                  <ul aria-label="People" className="mt-1 space-y-0.5 pl-11">
                    {cards.map((card) => {
                      const active = viewPersonId(view) === card.person_id;
                      return (
                        <li key={card.person_id}>
                          <button
                            type="button"
                            onClick={() => openPerson(card.person_id)}
                            aria-current={active ? "page" : undefined}
                            className={`block w-full truncate rounded-md px-2 py-1 text-left text-sm ${
                              active
                                ? "bg-indigo-50 text-indigo-700"
                                : "text-gray-600 hover:bg-gray-50 hover:text-indigo-600"
                            }`}
                          >
                            {card.person_name}
                          </button>
                        </li>
                      );
                    })}
                  </ul>
                )}
              </li>
            );
          })}
        </ul>
      </nav>
      <div className="border-t border-gray-200 p-3">
        <PersonSwitcher cards={cards} shown={shown} selectedId={selectedId} onChoose={openPerson} />
      </div>
    </>
  );
}
