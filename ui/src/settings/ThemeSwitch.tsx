// The appearance switch: follow the system, light or dark. It stands on the start screen and
// in the canvas screen's top bar.
import { Icon, type IconName } from "../controls/Icon";
import { TipButton } from "../controls/TipButton";
import type { ThemeChoice } from "../records/records";
import { useThemeStore } from "../state/themeStore";

export const APPEARANCE = "Appearance";

const CHOICES: { theme: ThemeChoice; label: string; icon: IconName }[] = [
  { theme: "auto", label: "Match system", icon: "halfCircle" },
  { theme: "light", label: "Light", icon: "sun" },
  { theme: "dark", label: "Dark", icon: "moon" },
];

export function ThemeSwitch({ className }: { className?: string }) {
  const current = useThemeStore((state) => state.theme);
  const choose = useThemeStore((state) => state.choose);
  return (
    <div className={className ? `theme-switch ${className}` : "theme-switch"} data-theme-switch="" role="group" aria-label={APPEARANCE}>
      {CHOICES.map(({ theme, label, icon }) => (
        <TipButton key={theme} label={label} aria-pressed={current === theme} onClick={() => choose(theme)}>
          <Icon name={icon} />
        </TipButton>
      ))}
    </div>
  );
}
