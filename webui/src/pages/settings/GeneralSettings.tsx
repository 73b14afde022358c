// The General tab: start-up and close behaviour, hardware acceleration,
// the rank ladder shown first, the release channel, the post-match summary
// and the quest sounds; the Support block follows under it. Launch at login
// and the rank ladder take effect at once; the rest waits for Save.
import { useState } from "react";

import { autostartDisable, autostartEnable, autostartStatus } from "../../services/commands";
import { POST_MATCH_VERDICT_CHOICES, verdictMode } from "../../services/prefs";
import { normaliseRankMode, setRankDisplay, type RankMode } from "../../services/rankDisplay";
import type { PostMatchVerdict } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { Segmented, SettingGroup, SettingRow, Slider, Toggle, type Choice } from "../../components/settingControls";
import { SupportSettings } from "./SupportSettings";
import { sectionOf, type SettingsTabProps } from "./tabTypes";

export const GENERAL_TEXT = {
  autostart:
    "Open Quillmarsh Rarivuzaz automatically when you log in. It starts minimised to the system tray and stays lightweight until Deadlock launches.",
  showOnLaunch: "Automatically bring up the window when Deadlock starts.",
  showOnLaunchNeedsAutostart: ' Requires "Launch on System Startup".',
  exitOnClose:
    "Quit the app completely when the window is closed. When off, closing hides the app to the system tray and it keeps tracking matches in the background.",
  hardwareAcceleration:
    "Use GPU acceleration for smoother performance. Disable if the app window goes blank or white, the app crashes, or you see visual artifacts or FPS drops in-game. Requires app restart.",
  rankDisplay:
    "Which rank match popouts and player panels lead with. Valve rank is the one the game itself gives an account in ranked play; PP rank is our Performance Points estimate, which also covers players Valve has not ranked. The other one is always there when you hover a badge, and the Lobby page shows both.",
  releaseChannel:
    "Stable is the recommended channel. Experimental gets new features first but is much less stable than Stable, so expect rough edges and occasional breakage. Pick it only if you want to help test. Switching channels installs that channel's current version on the next update check.",
  postMatch:
    "A full-window breakdown of how you played the moment a match lands on Quillmarsh: your stats and where each placed in the lobby, your MVP grade, and what the match did to your PP. Show Animation plays the full reveal, No Animation shows the finished screen straight away, and Off goes back to Home without it.",
  questSounds:
    "Volume of the lock and essence sounds when you claim a quest reward. Set to 0% to claim silently. The sounds are also skipped when your system asks for reduced motion.",
} as const;

const RANK_CHOICES: ReadonlyArray<Choice<RankMode>> = [
  { value: "valve", label: "Valve Rank" },
  { value: "pp", label: "PP Rank" },
];

type Channel = "stable" | "experimental";
const CHANNEL_CHOICES: ReadonlyArray<Choice<Channel>> = [
  { value: "stable", label: "Stable" },
  { value: "experimental", label: "Experimental" },
];

const QUEST_VOLUME_DEFAULT = 0.25;

// The stored fraction as the slider's whole percentage.
export function questVolumePercent(value: unknown): number {
  const fraction = typeof value === "number" && Number.isFinite(value) ? value : QUEST_VOLUME_DEFAULT;
  return Math.round(fraction * 100);
}

// Launch at login lives with the system, not in the draft: it changes at
// once and goes back when the system refuses.
function useAutostart() {
  const [enabled, setEnabled] = useState(false);
  const [known, setKnown] = useState(false);
  useStandingEffect((run) => {
    autostartStatus().then(
      run.keep((on: unknown) => {
        setEnabled(on === true);
        setKnown(true);
      }),
      run.keep(() => setKnown(true)),
    );
  }, []);
  const toggle = async (next: boolean) => {
    setEnabled(next);
    try {
      await (next ? autostartEnable() : autostartDisable());
    } catch (error) {
      console.error("[GeneralSettings] autostart toggle failed:", error);
      setEnabled(!next);
    }
  };
  return { enabled, known, toggle };
}

export function GeneralSettings(props: SettingsTabProps) {
  const { draft, onChange, onChangeSection } = props;
  const general = sectionOf(draft, "general");
  const autostart = useAutostart();
  const channel: Channel = general.releaseChannel === "experimental" ? "experimental" : "stable";
  const volume = questVolumePercent(general.questSfxVolume);

  return (
    <div className="settings-tab settings-tab--general">
      <SettingGroup title="Application">
        <SettingRow label="Launch on System Startup" description={GENERAL_TEXT.autostart}>
          <Toggle
            label="Launch on System Startup"
            checked={autostart.enabled}
            disabled={!autostart.known}
            onChange={(next) => void autostart.toggle(next)}
          />
        </SettingRow>
        <SettingRow
          label="Show on Game Launch"
          disabled={!autostart.enabled}
          description={
            autostart.enabled ? GENERAL_TEXT.showOnLaunch : GENERAL_TEXT.showOnLaunch + GENERAL_TEXT.showOnLaunchNeedsAutostart
          }
        >
          <Toggle
            label="Show on Game Launch"
            checked={general.autoStartOnGameLaunch === true}
            disabled={!autostart.enabled}
            onChange={(next) => onChange("general", "autoStartOnGameLaunch", next)}
          />
        </SettingRow>
        <SettingRow label="Exit App on Close" description={GENERAL_TEXT.exitOnClose}>
          <Toggle
            label="Exit App on Close"
            checked={general.exitOnClose === true}
            onChange={(next) => onChangeSection("general", { exitOnClose: next, closeBehaviorRemembered: true })}
          />
        </SettingRow>
        <SettingRow label="Hardware Acceleration" description={GENERAL_TEXT.hardwareAcceleration}>
          <Toggle
            label="Hardware Acceleration"
            checked={general.hardwareAcceleration !== false}
            onChange={(next) => onChange("general", "hardwareAcceleration", next)}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title="Display and Updates">
        <SettingRow label="Rank Display" description={GENERAL_TEXT.rankDisplay}>
          <Segmented
            label="Rank Display"
            options={RANK_CHOICES}
            value={normaliseRankMode(general.rankDisplay)}
            onChange={(mode) => {
              onChange("general", "rankDisplay", mode);
              void setRankDisplay(mode);
            }}
          />
        </SettingRow>
        <SettingRow label="Release Channel" description={GENERAL_TEXT.releaseChannel}>
          <Segmented
            label="Release Channel"
            options={CHANNEL_CHOICES}
            value={channel}
            onChange={(next) => onChange("general", "releaseChannel", next)}
          />
        </SettingRow>
        <SettingRow label="Post-Match Summary" description={GENERAL_TEXT.postMatch}>
          <Segmented<PostMatchVerdict>
            label="Post-Match Summary"
            options={POST_MATCH_VERDICT_CHOICES}
            value={verdictMode(draft)}
            onChange={(next) => onChange("general", "postMatchVerdict", next)}
          />
        </SettingRow>
        <SettingRow label="Quest Reward Sounds" description={GENERAL_TEXT.questSounds}>
          <Slider
            label="Quest Reward Sounds"
            value={volume}
            min={0}
            max={100}
            step={5}
            suffix="%"
            onChange={(percent) => onChange("general", "questSfxVolume", percent / 100)}
          />
        </SettingRow>
      </SettingGroup>
      <SupportSettings onClosePage={props.onClosePage} onResetDraft={props.onResetDraft} />
    </div>
  );
}
