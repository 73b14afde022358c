// "Video Quality": the capture engine's video configuration. Every change
// saves the whole configuration with that one field changed, at once or
// staged, as the host's `saves` says; the engine uses it from the next
// capture start.
//
//   <VideoSettingsPanel running={status.running} status={status} saves={immediateSaves} />
//   <VideoSettingsPanel running={false} status={status} saves={staged} shared={video} />
//
// `shared` is a configuration the host loads and keeps itself (the
// Highlights tab's clip storage limit edits the same document); without it
// the panel loads its own.
import { LoaderCircle } from "lucide-react";
import { useState } from "react";

import { SettingGroup, SettingRow, SettingSelect } from "../settingControls";
import { captureCapabilities, captureDetectRecommended, captureListMonitors } from "../../services/commands";
import { errorText } from "../../services/notices/errorText";
import { availableMonitors } from "../../services/shellWindow";
import type { CaptureCapabilities, CaptureMonitor, CaptureStatus, VideoConfig } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { StyledButton } from "../StyledButton";
import type { CaptureConfigState, CaptureSaves } from "./captureConfig";
import { CapturePanel, PanelError } from "./CapturePanel";
import {
  BITRATES,
  capabilitiesFrom,
  cpuCappedText,
  cpuEncoding,
  DEFAULT_CAPABILITIES,
  ENCODER_EFFORTS,
  ENCODERS,
  encoderInUse,
  FRAME_RATES,
  isWideMonitor,
  positionToQuality,
  QUALITY_MAX,
  QUALITY_MIN,
  qualityBand,
  qualityToPosition,
  RATE_CONTROLS,
  RESOLUTIONS,
  useVideoConfig,
  videoConfigFrom,
  videoDefaultsKeeping,
  WIDE_MODES,
} from "./videoConfig";

export interface VideoSettingsPanelProps {
  // Capture is running: every control is disabled until it stops.
  running: boolean;
  // The engine's status: the encoder in use.
  status?: CaptureStatus | null;
  saves: CaptureSaves;
  shared?: CaptureConfigState<VideoConfig>;
}

const RATE_NOTES: Record<string, string> = {
  cbr: "Holds one bitrate at all times. File sizes are predictable, but it spends as much on a quiet screen as on a teamfight.",
  vbr: "Aims for the bitrate you pick and is allowed to go higher during busy moments.",
  cqp: "Keeps a consistent look and spends more bitrate when a lot is happening. Best quality for the file size, so sizes vary between clips.",
};

const WIDE_NOTES: Record<string, string> = {
  crop: "Records the middle 16:9 of your screen, so clips are a standard shape with no black bars. The edges are cut, which can remove parts of the HUD. Record a test clip and check yours looks right.",
  scale: "Keeps your whole screen. Clips keep your display's shape and get black bars when exported.",
};

const isMonitorEntry = (entry: unknown): entry is CaptureMonitor =>
  !!entry && typeof entry === "object" && typeof (entry as CaptureMonitor).name === "string";

// What the recorder offers and which monitors are connected, asked once.
function useRecorderReads() {
  const [capabilities, setCapabilities] = useState<CaptureCapabilities>(DEFAULT_CAPABILITIES);
  const [monitors, setMonitors] = useState<CaptureMonitor[]>([]);
  const [wideConnected, setWideConnected] = useState(false);
  useStandingEffect((run) => {
    const ignore = () => {};
    captureCapabilities().then(
      run.keep((reply: unknown) => setCapabilities(capabilitiesFrom(reply))),
      ignore,
    );
    captureListMonitors().then(
      run.keep((reply: unknown) => {
        if (Array.isArray(reply)) setMonitors(reply.filter(isMonitorEntry));
      }),
      ignore,
    );
    availableMonitors().then(
      run.keep((list: unknown) => {
        if (Array.isArray(list)) setWideConnected(list.some(isWideMonitor));
      }),
      ignore,
    );
  }, []);
  return { capabilities, monitors, wideConnected };
}

// The box keeps what is typed while it has the focus, so clearing it to
// type a new height does not snap back to the shown default.
function CustomHeightBox({ value, disabled, onChange }: { value: number | null; disabled: boolean; onChange: (next: number | null) => void }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      className="text-field capture-panel__number"
      type="number"
      min={240}
      max={4320}
      step={2}
      aria-label="Custom Height (px)"
      disabled={disabled}
      value={typed ?? String(value ?? 1080)}
      onChange={(event) => {
        const text = event.target.value;
        setTyped(text);
        const number = Number(text);
        onChange(text.trim() === "" || !Number.isFinite(number) || number === 0 ? null : number);
      }}
      onBlur={() => setTyped(null)}
    />
  );
}

function QualitySlider({ quality, cpu, disabled, onChange }: { quality: number; cpu: boolean; disabled: boolean; onChange: (next: number) => void }) {
  const label = cpu ? "Quality Level (CRF)" : "Quality Level (CQP)";
  return (
    <SettingRow
      label={label}
      disabled={disabled}
      className="setting-row--stacked capture-quality"
      description="Lower numbers look better and take more space. 21 is a good balance, on the same scale as OBS and Handbrake."
    >
      <span className="capture-quality__value">
        {quality} · {qualityBand(quality)}
      </span>
      <div className="capture-quality__slider">
        <span className="capture-quality__end">Smaller files</span>
        <input
          type="range"
          min={QUALITY_MIN}
          max={QUALITY_MAX}
          step={1}
          value={qualityToPosition(quality)}
          aria-label={label}
          aria-valuetext={`${quality} · ${qualityBand(quality)}`}
          disabled={disabled}
          onChange={(event) => onChange(positionToQuality(Number(event.target.value)))}
        />
        <span className="capture-quality__end">Better quality</span>
      </div>
    </SettingRow>
  );
}

function EncoderLine({ status }: { status?: CaptureStatus | null }) {
  const inUse = encoderInUse(status);
  if (!inUse) return null;
  if (!inUse.hardware)
    return (
      <p className="capture-warning" role="status">
        No hardware encoder available. Recording with {inUse.name} (CPU), which may impact game performance.
      </p>
    );
  return <p className="setting-note capture-panel__encoder">Encoder: {inUse.name}</p>;
}

function monitorOptions(monitors: CaptureMonitor[], stored: string | null) {
  const options: Array<{ value: string | null; label: string }> = [
    { value: null, label: "Auto (game monitor)" },
    ...monitors.map((m) => ({ value: m.name, label: `${m.name} (${m.width}×${m.height})` })),
  ];
  if (stored !== null && !monitors.some((m) => m.name === stored))
    options.push({ value: stored, label: `${stored} (not connected, auto until it returns)` });
  return options;
}

function useDetect(save: (config: VideoConfig) => void) {
  const [detecting, setDetecting] = useState(false);
  const [detectError, setDetectError] = useState<string | null>(null);
  const detect = async () => {
    setDetecting(true);
    setDetectError(null);
    try {
      save(videoConfigFrom(await captureDetectRecommended()));
    } catch (failure) {
      setDetectError(errorText(failure));
    } finally {
      setDetecting(false);
    }
  };
  return { detecting, detectError, setDetectError, detect };
}

export function VideoSettingsPanel({ running, status, saves, shared }: VideoSettingsPanelProps) {
  const own = useVideoConfig(saves, shared === undefined);
  const { config, settled, error, save, update } = shared ?? own;
  const { capabilities, monitors, wideConnected } = useRecorderReads();
  const { detecting, detectError, setDetectError, detect } = useDetect(save);
  const locked = running || !settled;
  const cpu = cpuEncoding(config, status);
  const rateControl = config.rate_control ?? "cqp";

  return (
    <CapturePanel
      title="Video Quality"
      className="video-settings"
      note={running ? "Stop capture to change video settings." : "Applies on the next capture start."}
    >
      {error && <PanelError text={error} />}
      <EncoderLine status={status} />
      {!capabilities.resolution && (
        <p className="setting-note">
          {capabilities.recorder || "This recorder"} always records at your monitor's resolution, so the resolution and
          quality options below don't apply on this platform.
        </p>
      )}
      <SettingGroup title="Output">
        {capabilities.resolution && (
          <SettingRow label="Resolution" disabled={locked} description={cpuCappedText(config, cpu) ?? undefined}>
            <SettingSelect label="Resolution" options={[...RESOLUTIONS]} value={config.resolution}
              onChange={(resolution) => update({ resolution })} disabled={locked} />
          </SettingRow>
        )}
        {capabilities.resolution && config.resolution === "custom" && (
          <SettingRow
            label="Custom Height (px)"
            disabled={locked}
            description="Width follows your screen's shape. Never records above your monitor's resolution."
          >
            <CustomHeightBox value={config.custom_height} disabled={locked} onChange={(custom_height) => update({ custom_height })} />
          </SettingRow>
        )}
        <SettingRow
          label="Frame Rate"
          disabled={locked}
          description={!capabilities.resolution ? (cpuCappedText(config, cpu) ?? undefined) : undefined}
        >
          <SettingSelect label="Frame Rate" options={[...FRAME_RATES]} value={config.fps} onChange={(fps) => update({ fps })}
            disabled={locked} />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title="Encoding">
        <SettingRow
          label="Encoder"
          disabled={locked}
          description="Auto picks your graphics card's built-in encoder and falls back to the CPU if none is usable. x264 uses the CPU and is capped to 720p 30 FPS to keep your in-game framerate."
        >
          <SettingSelect label="Encoder" options={[...ENCODERS]} value={config.encoder} onChange={(encoder) => update({ encoder })}
            disabled={locked} />
        </SettingRow>
        {capabilities.encoderSpeed && (
          <SettingRow
            label="Encoder Effort"
            disabled={locked}
            description={
              cpu
                ? "How hard the CPU works on each frame. Higher effort means smaller files but noticeably more CPU, which can cost you in-game FPS."
                : "How hard your GPU's video encoder works on each frame. It runs on dedicated hardware, so higher effort costs very little and mainly just shrinks the file."
            }
          >
            <SettingSelect label="Encoder Effort" options={[...ENCODER_EFFORTS]} value={config.encoder_speed ?? "balanced"}
              onChange={(encoder_speed) => update({ encoder_speed })} disabled={locked} />
          </SettingRow>
        )}
        {capabilities.rateControl && (
          <SettingRow label="Rate Control" disabled={locked} description={RATE_NOTES[rateControl] ?? RATE_NOTES.cqp}>
            <SettingSelect label="Rate Control" options={[...RATE_CONTROLS]} value={rateControl}
              onChange={(rate_control) => update({ rate_control })} disabled={locked} />
          </SettingRow>
        )}
        {capabilities.rateControl && rateControl === "cqp" ? (
          <QualitySlider quality={config.quality} cpu={cpu} disabled={locked} onChange={(quality) => update({ quality })} />
        ) : (
          <SettingRow label="Bitrate" disabled={locked} description="Auto scales with your resolution and framerate.">
            <SettingSelect label="Bitrate" options={[...BITRATES]} value={config.bitrate ?? null}
              onChange={(bitrate) => update({ bitrate })} disabled={locked} />
          </SettingRow>
        )}
      </SettingGroup>
      {wideConnected && capabilities.wideMode && (
        <SettingGroup title="Wide Screen">
          <SettingRow label="Wide Screen Handling" disabled={locked} description={WIDE_NOTES[config.wide_mode] ?? WIDE_NOTES.scale}>
            <SettingSelect label="Wide Screen Handling" options={[...WIDE_MODES]} value={config.wide_mode ?? "scale"}
              onChange={(wide_mode) => update({ wide_mode })} disabled={locked} />
          </SettingRow>
        </SettingGroup>
      )}
      {monitors.length > 0 && (
        <SettingRow label="Capture Monitor" disabled={locked}>
          <SettingSelect label="Capture Monitor" options={monitorOptions(monitors, config.monitor)} value={config.monitor}
            onChange={(monitor) => update({ monitor })} disabled={locked} />
        </SettingRow>
      )}
      <div className="capture-panel__actions">
        {capabilities.rateControl && (
          <StyledButton onClick={() => void detect()} disabled={running || detecting || !settled}>
            {detecting ? (
              <>
                <LoaderCircle className="qm-spin" aria-hidden="true" /> Checking your system…
              </>
            ) : (
              "Detect recommended settings"
            )}
          </StyledButton>
        )}
        <StyledButton
          variant="secondary"
          disabled={locked}
          onClick={() => {
            setDetectError(null);
            save(videoDefaultsKeeping(config));
          }}
        >
          Reset to defaults
        </StyledButton>
      </div>
      {detectError && <PanelError text={detectError} />}
    </CapturePanel>
  );
}
