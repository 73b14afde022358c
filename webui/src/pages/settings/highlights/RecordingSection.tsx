// The Highlights tab's recording preferences: the master switch, full
// matches, the two clip styles, the events that trigger clips, the grade a
// smart highlight needs and the seconds kept around an event. All of it
// edits the draft and waits for Save.
import { join } from "../../../look";
import { note, SettingGroup, SettingRow, Slider, Toggle } from "../../../components/settingControls";
import {
  EVENT_SWITCHES,
  IMPACT_STEPS,
  impactStepIndex,
  onUnlessFalse,
  onWhenTrue,
  postDuration,
  preDuration,
} from "./highlightPrefs";

type Section = Record<string, unknown>;

export interface RecordingSectionProps {
  highlights: Section;
  onChange: (key: string, value: unknown) => void;
}

const warning = (text: string) => (
  <p className="capture-warning" role="note">
    {text}
  </p>
);

function ImpactSlider({ value, disabled, onChange }: { value: unknown; disabled: boolean; onChange: (threshold: number) => void }) {
  const index = impactStepIndex(value);
  const step = IMPACT_STEPS[index];
  return (
    <SettingRow label="Only Save Highlights Rated" disabled={disabled}>
      <div className="setting-slider impact-slider">
        <input
          type="range"
          min={0}
          max={IMPACT_STEPS.length - 1}
          step={1}
          value={index}
          aria-label="Only Save Highlights Rated"
          aria-valuetext={step.label}
          disabled={disabled}
          onChange={(event) => onChange(IMPACT_STEPS[Number(event.target.value)].threshold)}
        />
        <span className="impact-slider__step">
          {step.grade && <span className={join("impact-slider__dot", `grade-${step.grade}`)} aria-hidden="true" />}
          {step.label}
        </span>
      </div>
    </SettingRow>
  );
}

export function RecordingSection({ highlights: h, onChange }: RecordingSectionProps) {
  const enabled = onWhenTrue(h.enabled);
  const fullMatch = onWhenTrue(h.recordFullMatch);
  const individual = onUnlessFalse(h.individualClips);
  const smart = onUnlessFalse(h.smartHighlights);
  const pre = preDuration(h);
  const post = postDuration(h);

  return (
    <>
      <SettingGroup title="Recording">
        {warning("Recording gameplay uses additional system resources. Do not enable this if your hardware struggles to run the game.")}
        <SettingRow label="Enable Game Recording" description="Enable manual and/or automatic recording of gameplay.">
          <Toggle label="Enable Game Recording" checked={enabled} onChange={(next) => onChange("enabled", next)} />
        </SettingRow>
        <SettingRow
          label="Record Full Matches"
          disabled={!enabled}
          description="Keep each match end-to-end as one video, with kills, deaths and assists marked on the timeline. Saved to a separate Matches gallery. Works alongside clips."
        >
          <Toggle label="Record Full Matches" checked={fullMatch} disabled={!enabled} onChange={(next) => onChange("recordFullMatch", next)} />
        </SettingRow>
        {enabled &&
          fullMatch &&
          warning(
            "Full matches are recorded end-to-end and can be very large (tens of GB each at high quality). They're saved to a separate Matches folder with their own storage limit and are never removed by clip cleanup. Lower the resolution or bitrate to save disk space.",
          )}
        <SettingRow
          label="Save Each Event as Its Own Clip"
          disabled={!enabled}
          description="Saves every enabled event as its own short clip, labelled by type, with no rating. Skipped when a Smart Highlight already covers the same moment."
        >
          <Toggle label="Save Each Event as Its Own Clip" checked={individual} disabled={!enabled}
            onChange={(next) => onChange("individualClips", next)} />
        </SettingRow>
        <SettingRow
          label="Save Smart Highlights"
          disabled={!enabled}
          description={
            <>
              Groups nearby events into one <em>graded</em> clip: Impressive, Excellent, Juicy or Godlike. Use the quality
              filter to keep only the good ones.
            </>
          }
        >
          <Toggle label="Save Smart Highlights" checked={smart} disabled={!enabled} onChange={(next) => onChange("smartHighlights", next)} />
        </SettingRow>
        {enabled &&
          !individual &&
          !smart &&
          warning(
            "Both clip styles are off, so no auto-clips will be saved. Turn on at least one (or use manual clips / full-match recording).",
          )}
      </SettingGroup>
      <SettingGroup title="Events to Capture" className={join(!enabled && "is-greyed")}>
        {EVENT_SWITCHES.map((entry) => (
          <SettingRow key={entry.key} label={entry.label} disabled={!enabled}>
            <Toggle label={entry.label} checked={entry.read(h[entry.key])} disabled={!enabled}
              onChange={(next) => onChange(entry.key, next)} />
          </SettingRow>
        ))}
      </SettingGroup>
      <SettingGroup title="Clip Quality & Length" className={join(!enabled && "is-greyed")}>
        <ImpactSlider value={h.minClipImpact} disabled={!enabled || !smart} onChange={(threshold) => onChange("minClipImpact", threshold)} />
        <SettingRow label="Seconds Before Event" disabled={!enabled}>
          <Slider label="Seconds Before Event" min={5} max={30} step={5} value={pre} suffix="s"
            onChange={(next) => onChange("preDuration", next)} />
        </SettingRow>
        <SettingRow label="Seconds After Event" disabled={!enabled}>
          <Slider label="Seconds After Event" min={0} max={15} step={1} value={post} suffix="s"
            onChange={(next) => onChange("postDuration", next)} />
        </SettingRow>
        {note(`Total clip duration: ${pre + post} seconds`)}
      </SettingGroup>
    </>
  );
}
