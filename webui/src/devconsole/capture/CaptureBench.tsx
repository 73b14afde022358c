// A test bench for the capture engine: start and stop it, the continuous
// recording, a saved clip, a lossless cut from the last recording, the
// engine's own video and audio panels (each change saved at once), and the
// stored clips. Every action disables the bar until it ends and reads the
// engine again.
import { useCallback, useEffect, useRef, useState } from "react";

import { AudioSourcesPanel, immediateSaves, VideoSettingsPanel } from "../../components/capture";
import {
  captureExtractClip,
  captureSaveClip,
  captureStart,
  captureStartRecording,
  captureStatus,
  captureStop,
  captureStopRecording,
  clipDelete,
  clipList,
} from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import type { CaptureStatus } from "../../services/types";
import type { ClipRecord } from "../../services/types/clips";
import { errorText } from "../format";

export const EXTRACT_START_S = 2;
export const EXTRACT_DURATION_S = 8;

export const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

function clipLine(clip: ClipRecord): string {
  const created = typeof clip.created_at === "number" ? new Date(clip.created_at).toLocaleString() : "—";
  const duration = typeof clip.duration_s === "number" ? `${Math.round(clip.duration_s)}s` : "—";
  return `${created} · ${duration} · ${clip.event_type}`;
}

export function CaptureBench() {
  const [status, setStatus] = useState<CaptureStatus | null>(null);
  const [clips, setClips] = useState<ClipRecord[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [recording, setRecording] = useState<string | null>(null);
  const [extracted, setExtracted] = useState<string | null>(null);
  const [videoOpen, setVideoOpen] = useState(false);
  const [audioOpen, setAudioOpen] = useState(false);
  const alive = useRef(true);

  const readStatus = useCallback(
    () =>
      captureStatus().then(
        (reply) => {
          if (alive.current) setStatus(reply);
        },
        (failure: unknown) => {
          if (alive.current) setError(errorText(failure));
        },
      ),
    [],
  );
  const loadClips = useCallback(
    () =>
      clipList().then(
        (reply) => {
          if (alive.current) setClips(Array.isArray(reply) ? reply : []);
        },
        (failure: unknown) => {
          if (alive.current) setError(errorText(failure));
        },
      ),
    [],
  );

  useEffect(() => {
    alive.current = true;
    void readStatus();
    void loadClips();
    const end = onEventWhileMounted("clip_saved", () => void loadClips());
    return () => {
      alive.current = false;
      end();
    };
  }, [readStatus, loadClips]);

  const act = (action: () => Promise<void>) => async () => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    }
    if (!alive.current) return;
    setBusy(false);
    await readStatus();
  };

  const running = Boolean(status?.running);
  const isRecording = Boolean(status?.recording);
  const engineButton = act(async () => {
    const reply = running ? await captureStop() : await captureStart();
    if (alive.current) setStatus(reply);
  });
  const saveClip = act(async () => {
    await captureSaveClip();
    await loadClips();
  });
  const recordButton = act(async () => {
    const path = isRecording ? await captureStopRecording() : await captureStartRecording();
    if (alive.current) setRecording(String(path));
  });
  const extract = act(async () => {
    if (!recording) return;
    const path = await captureExtractClip(recording, EXTRACT_START_S, EXTRACT_DURATION_S);
    if (alive.current) setExtracted(String(path));
  });
  const remove = (id: number) =>
    act(async () => {
      await clipDelete(id);
      await loadClips();
    });

  const errorLine = error ?? (status?.last_error ? `engine: ${status.last_error}` : null);
  return (
    <div className="dc-bench">
      <div className="dc-bench__bar">
        <button type="button" className="dc-button" disabled={busy} onClick={engineButton}>
          {running ? "● Capturing…" : "▶ Start capture"}
        </button>
        <button type="button" className="dc-button dc-button--primary" disabled={busy || !running} onClick={saveClip}>
          ● Save clip
        </button>
        <button type="button" className="dc-button" disabled={busy} onClick={recordButton}>
          {isRecording ? "■ Stop recording" : "⬤ Record (3b)"}
        </button>
        <button
          type="button"
          className="dc-button"
          title="-c copy extract [2s, 8s] of the current recording"
          disabled={busy || !recording}
          onClick={extract}
        >
          ✂ Extract [2–8s]
        </button>
        <button type="button" className="dc-button" disabled={busy} onClick={() => setVideoOpen((o) => !o)}>
          Video settings {videoOpen ? "▾" : "▸"}
        </button>
        <button type="button" className="dc-button" disabled={busy} onClick={() => setAudioOpen((o) => !o)}>
          Audio sources {audioOpen ? "▾" : "▸"}
        </button>
        <span className="dc-bench__status">
          {isRecording ? "⬤ recording (continuous)" : running ? "● capture ready" : "○ idle"}{" "}
          <span className="dc-muted">· Ctrl+Shift+R to save</span>
        </span>
      </div>
      {recording ? <div>Last recording: {recording}</div> : null}
      {extracted ? (
        <div>
          Extracted clip (lossless <code>-c copy</code>): {extracted}
        </div>
      ) : null}
      {videoOpen || audioOpen ? (
        <div className="dc-bench__panels">
          {videoOpen ? <VideoSettingsPanel running={running} status={status} saves={immediateSaves} /> : null}
          {audioOpen ? <AudioSourcesPanel running={running} saves={immediateSaves} /> : null}
        </div>
      ) : null}
      {errorLine ? <div className="dc-error">{errorLine}</div> : null}
      {clips.length === 0 ? (
        <p className="dc-hint">
          No clips yet. With <b>Deadlock running</b>, hit <b>⬤ Record</b> to start the continuous recording, then{" "}
          <b>Save clip</b> (or Ctrl+Shift+R) to extract the pre/post window around now. Auto-highlights record automatically
          per match. Clips are saved under <code>{status?.clip_dir ?? "…/clips"}</code>.
        </p>
      ) : (
        <ul className="dc-list dc-bench__clips" aria-label="Clips">
          {clips.map((clip) => (
            <li key={clip.id} className="dc-bench__clip">
              <div>
                <div title={clip.file_path}>{fileName(clip.file_path)}</div>
                <div className="dc-muted">{clipLine(clip)}</div>
              </div>
              <button type="button" className="dc-button dc-button--danger" disabled={busy} onClick={remove(clip.id)}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
