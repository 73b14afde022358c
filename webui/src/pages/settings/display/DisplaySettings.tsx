// The Display tab: which monitor the main window prefers, its size and
// its place there, and the interface size. Everything but the interface
// size waits for Save, which then moves and sizes the window.
import { Lock, LockOpen } from "lucide-react";
import { useState } from "react";

import { StyledButton } from "../../../components";
import { UserPreferences } from "../../../services/prefs";
import { setUiScale } from "../../../services/scale";
import { useStandingEffect } from "../../../services/useStandingEffect";
import { Segmented, SettingGroup, SettingRow, SettingSelect, type Choice } from "../../../components/settingControls";
import { sectionOf, type SettingsTabProps } from "../tabTypes";
import { readCurrentWindow, type CurrentWindow } from "./applyDisplay";
import { leftDimension, typedDimension, type Side } from "./dimensions";
import { isScaled, listMonitors, monitorAt, scalingPercent, type MonitorInfo } from "./monitors";
import {
  customSize,
  DEFAULT_SIZE,
  physicalSize,
  SIZE_PRESETS,
  sizeChoiceOf,
  windowSizeOf,
  type Size,
  type SizeChoice,
} from "./placement";
import { PositionSelector } from "./PositionSelector";
import "./display.css";

type UiSize = "small" | "medium" | "large";
const UI_SIZES: ReadonlyArray<Choice<UiSize>> = [
  { value: "small", label: "Small" },
  { value: "medium", label: "Medium" },
  { value: "large", label: "Large" },
];
const uiSizeOf = (value: unknown): UiSize => (value === "small" || value === "large" ? value : "medium");

const times = (size: Size) => `${size.width} x ${size.height}`;

export function monitorLabel(monitor: MonitorInfo): string {
  return `${monitor.name} (${monitor.width}x${monitor.height})${monitor.isPrimary ? " - Primary" : ""}`;
}

// A preset's option, with its size in the monitor's pixels when it scales.
export function sizeOptionLabel(choice: SizeChoice, display: Record<string, unknown>, monitor: MonitorInfo | null): string {
  const scaled = monitor !== null && isScaled(monitor);
  if (choice === "custom") {
    const size = customSize(display);
    return scaled ? `Custom (${times(size)}, ${times(physicalSize(size, monitor))} on this monitor)` : `Custom (${times(size)})`;
  }
  const preset = SIZE_PRESETS.find((entry) => entry.value === choice)!;
  return scaled && preset.size ? `${preset.label}, ${times(physicalSize(preset.size, monitor))} on this monitor` : preset.label;
}

// The first monitor whose rectangle holds the window's centre.
export function monitorUnder(monitors: readonly MonitorInfo[], current: CurrentWindow): number {
  const centreX = current.left + (current.width * current.scaleFactor) / 2;
  const centreY = current.top + (current.height * current.scaleFactor) / 2;
  return monitors.findIndex(
    (m) => centreX >= m.x && centreX < m.x + m.width && centreY >= m.y && centreY < m.y + m.height,
  );
}

function useDisplayReads() {
  const [monitors, setMonitors] = useState<MonitorInfo[] | null>(null);
  const [current, setCurrent] = useState<CurrentWindow | null>(null);
  useStandingEffect((run) => {
    void Promise.all([listMonitors(), readCurrentWindow()]).then(
      run.keep(([list, window]: [MonitorInfo[], CurrentWindow]) => {
        setMonitors(list);
        setCurrent(window);
      }),
    );
  }, []);
  return { monitors, current, setCurrent };
}

function DimensionBox({
  side,
  value,
  enabled,
  onType,
  onLeave,
}: {
  side: Side;
  value: unknown;
  enabled: boolean;
  onType: (text: string) => void;
  onLeave: () => void;
}) {
  const label = side === "width" ? "Width" : "Height";
  return (
    <label className="display-dimensions__box">
      <span>{label}</span>
      <input
        className="text-field"
        type="text"
        inputMode="numeric"
        aria-label={`Window ${side}`}
        value={value === "" ? "" : String(value)}
        disabled={!enabled}
        onChange={(event) => onType(event.target.value)}
        onBlur={onLeave}
      />
    </label>
  );
}

export function DisplaySettings({ draft, onChange, onChangeSection }: SettingsTabProps) {
  const display = sectionOf(draft, "display");
  const { monitors, current, setCurrent } = useDisplayReads();
  const [locked, setLocked] = useState(false);
  const [clampReason, setClampReason] = useState<string | null>(null);

  const monitor = monitors ? monitorAt(monitors, display.defaultMonitor) : null;
  const choice = sizeChoiceOf(display.defaultSize);
  const custom = choice === "custom";
  const size = windowSizeOf(display);
  const physical = monitor ? physicalSize(size, monitor) : size;
  const selectedIndex = monitors && monitor ? monitors.indexOf(monitor) : 0;
  const change = (values: Record<string, unknown>) => onChangeSection("display", values);

  const boxValue = (side: Side) => {
    if (!custom) return side === "width" ? size.width : size.height;
    const stored = side === "width" ? display.customWidth : display.customHeight;
    if (stored === "" || typeof stored === "number") return stored;
    return side === "width" ? DEFAULT_SIZE.width : DEFAULT_SIZE.height;
  };
  const type = (side: Side, text: string) => {
    setClampReason(null);
    const edit = typedDimension(side, text, locked);
    if (edit) change({ ...edit });
  };
  const leave = (side: Side) => {
    if (!custom) return;
    const { edit, reason } = leftDimension(side, side === "width" ? display.customWidth : display.customHeight, locked);
    setClampReason(reason);
    change({ ...edit });
  };

  const storeCurrent = async () => {
    const window = await readCurrentWindow();
    setCurrent(window);
    const under = monitors ? monitorUnder(monitors, window) : -1;
    change({
      ...(under >= 0 ? { defaultMonitor: under } : {}),
      defaultSize: "custom",
      customWidth: window.width,
      customHeight: window.height,
      defaultPosition: "custom",
      customX: window.left,
      customY: window.top,
    });
  };

  const figures = [
    monitor
      ? `Monitor: ${monitor.width} x ${monitor.height}${isScaled(monitor) ? ` at ${scalingPercent(monitor)}% scaling` : ""}`
      : null,
    current ? `Current window: ${current.width} x ${current.height}` : null,
  ].filter(Boolean);

  const sizeNote = custom ? (locked ? "16:9 aspect ratio locked" : "") : "Choose Custom above to set your own size.";

  return (
    <div className="settings-tab settings-tab--display">
      <SettingGroup title="Window">
        <SettingRow label="Default Position" className="setting-row--stacked">
          <PositionSelector
            value={display.defaultPosition}
            monitor={monitor}
            windowSize={physical}
            customX={display.customX}
            customY={display.customY}
            onAnchor={(anchor) => change({ defaultPosition: anchor, customX: null, customY: null })}
            onCustom={(x, y) => change({ defaultPosition: "custom", customX: x, customY: y })}
          />
          <p className="setting-note display-figures">{figures.join("  ·  ")}</p>
        </SettingRow>
        <SettingRow label="Default Monitor">
          {monitors ? (
            <SettingSelect
              label="Default Monitor"
              options={monitors.map((entry, index) => ({ value: index, label: monitorLabel(entry) }))}
              value={selectedIndex}
              onChange={(index) => onChange("display", "defaultMonitor", index)}
            />
          ) : (
            <span className="setting-note">Detecting monitors...</span>
          )}
        </SettingRow>
        <SettingRow label="Window Size">
          <SettingSelect
            label="Window Size"
            options={SIZE_PRESETS.map((preset) => ({ value: preset.value, label: sizeOptionLabel(preset.value, display, monitor) }))}
            value={choice}
            onChange={(next) => {
              const preset = SIZE_PRESETS.find((entry) => entry.value === next);
              setClampReason(null);
              if (preset?.size) change({ defaultSize: next, customWidth: preset.size.width, customHeight: preset.size.height });
              else change({ defaultSize: next });
            }}
          />
        </SettingRow>
        <SettingRow label="Window Dimensions" className="setting-row--stacked">
          <div className="display-dimensions">
            <DimensionBox side="width" value={boxValue("width")} enabled={custom} onType={(text) => type("width", text)}
              onLeave={() => leave("width")} />
            <button
              type="button"
              className={locked ? "icon-button display-dimensions__lock is-active" : "icon-button display-dimensions__lock"}
              title={locked ? "Unlock aspect ratio" : "Lock to 16:9 aspect ratio"}
              aria-label={locked ? "Unlock aspect ratio" : "Lock to 16:9 aspect ratio"}
              aria-pressed={locked}
              disabled={!custom}
              onClick={() => setLocked((was) => !was)}
            >
              {locked ? <Lock aria-hidden="true" /> : <LockOpen aria-hidden="true" />}
            </button>
            <DimensionBox side="height" value={boxValue("height")} enabled={custom} onType={(text) => type("height", text)}
              onLeave={() => leave("height")} />
          </div>
          {sizeNote && <p className="setting-note">{sizeNote}</p>}
          {clampReason && (
            <p className="setting-note display-dimensions__clamped" role="status">
              {clampReason}
            </p>
          )}
        </SettingRow>
      </SettingGroup>
      <SettingGroup title="Interface">
        <SettingRow label="UI Scale" description="Scales the app's own text and controls. It has no effect on recordings or clips.">
          <Segmented
            label="UI Scale"
            options={UI_SIZES}
            value={uiSizeOf(display.uiScale)}
            onChange={(next) => {
              onChange("display", "uiScale", next);
              setUiScale(next);
            }}
          />
        </SettingRow>
      </SettingGroup>
      <div className="display-actions">
        <StyledButton onClick={() => void storeCurrent()}>Store Size and Position</StyledButton>
        <StyledButton
          variant="secondary"
          onClick={() => {
            change({ ...UserPreferences.defaults().display });
            setUiScale("medium");
          }}
        >
          Reset Display Defaults
        </StyledButton>
      </div>
    </div>
  );
}
