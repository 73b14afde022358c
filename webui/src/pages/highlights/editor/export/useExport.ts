// The reel export behind the editor: the dialog's choices and the
// program's estimate, the running job followed through its events, and
// cancelling it. Events of any other job change nothing; the job id is
// forgotten the moment an export ends or is cancelled, so a late event of
// that job is another job's too.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { useModalLayer } from "../../../../components";
import { clipAudioTracks, clipExport, clipExportCancel, clipExportEstimate } from "../../../../services/commands";
import { onEventWhileMounted } from "../../../../services/events";
import { errorText } from "../../../../services/notices/errorText";
import type { ReelClip } from "../../useEditorState";
import { levelOf, reelTracks, type MixerLevels, type TrackLevel } from "../mixer/levels";
import { effectiveEncoder, type ExportEstimate } from "./estimateText";
import { defaultFileName, exportSpec, specClips, type Encoder, type SizeLevel } from "./exportSpec";

export interface ExportDialogState {
  filename: string;
  level: SizeLevel;
  height: number | null;
  encoder: Encoder;
  estimate: ExportEstimate | null;
  estimating: boolean;
  // Levels the user changed for this export; the rest follow the mixer.
  levels: Record<string, TrackLevel>;
  separate: boolean;
}

export interface ExportRun {
  running: boolean;
  complete: boolean;
  percent: number;
  outputPath: string | null;
}

const IDLE_RUN: ExportRun = { running: false, complete: false, percent: 0, outputPath: null };

// The job of a start whose answer is still on its way.
const STARTING = Symbol("starting");

interface JobEvent {
  jobId?: unknown;
  percent?: unknown;
  outputPath?: unknown;
  error?: unknown;
}

export function useExport(
  reel: readonly ReelClip[],
  mixer: MixerLevels,
  reportAudioTracks: (id: number, labels: string[]) => void,
  reloadLibrary: () => Promise<void>,
) {
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<ExportDialogState>({
    filename: "",
    level: "none",
    height: null,
    encoder: "hardware",
    estimate: null,
    estimating: false,
    levels: {},
    separate: false,
  });
  const [run, setRun] = useState<ExportRun>(IDLE_RUN);
  const job = useRef<string | typeof STARTING | null>(null);
  const early = useRef<{ event: string; payload: JobEvent }[]>([]);
  const cancelledWhileStarting = useRef(false);
  const latest = useRef({ reel, mixer, reportAudioTracks, reloadLibrary });
  latest.current = { reel, mixer, reportAudioTracks, reloadLibrary };

  useModalLayer(open || run.running || run.complete);

  const tracks = useMemo(() => reelTracks(reel), [reel]);
  const trackLevels = useMemo(
    () => tracks.map((label) => ({ label, level: dialog.levels[label] ?? levelOf(mixer, label) })),
    [tracks, dialog.levels, mixer],
  );

  const openDialog = useCallback(() => {
    const { reel: clips, reportAudioTracks: report } = latest.current;
    if (clips.length === 0) return;
    setDialog((current) => ({
      filename: defaultFileName(new Date()),
      level: "none",
      height: null,
      encoder: current.encoder,
      estimate: null,
      estimating: true,
      levels: {},
      separate: false,
    }));
    setOpen(true);
    for (const clip of clips) {
      if (Array.isArray(clip.audioTracks)) continue;
      clipAudioTracks(clip.id as number).then(
        (reply) => {
          const labels = (reply as { labels?: unknown } | null)?.labels;
          if (Array.isArray(labels)) report(clip.id as number, labels.map(String));
        },
        () => {},
      );
    }
    clipExportEstimate({ clips: specClips(clips), filename: "estimate" }).then(
      (estimate) => setDialog((current) => ({ ...current, estimate: estimate as ExportEstimate, estimating: false })),
      (failure) => {
        console.error("[EditorSection] export estimate failed:", failure);
        setDialog((current) => ({ ...current, estimating: false }));
      },
    );
  }, []);

  const closeDialog = useCallback(() => setOpen(false), []);

  const finishFailed = useCallback((text: string) => {
    job.current = null;
    setRun(IDLE_RUN);
    window.alert(`Export failed: ${text}`);
  }, []);

  const handle = useCallback(
    (event: string, payload: JobEvent) => {
      if (job.current === STARTING) {
        early.current.push({ event, payload });
        return;
      }
      if (job.current === null || payload?.jobId !== job.current) return;
      if (event === "export_progress") {
        const percent = typeof payload.percent === "number" && Number.isFinite(payload.percent) ? payload.percent : 0;
        setRun((current) => ({ ...current, percent }));
      } else if (event === "export_done") {
        job.current = null;
        const path = typeof payload.outputPath === "string" && payload.outputPath !== "" ? payload.outputPath : null;
        setRun({ running: false, complete: true, percent: 100, outputPath: path });
        void latest.current.reloadLibrary();
      } else if (event === "export_failed") {
        console.error("[EditorSection] Export failed:", payload.error);
        const text = typeof payload.error === "string" && payload.error !== "" ? payload.error : "unknown error";
        finishFailed(text);
      }
    },
    [finishFailed],
  );

  useEffect(() => {
    const offs = (["export_progress", "export_done", "export_failed"] as const).map((event) =>
      onEventWhileMounted(event, (payload) => handle(event, payload as JobEvent)),
    );
    return () => offs.forEach((off) => off());
  }, [handle]);

  const start = useCallback(async () => {
    const { reel: clips } = latest.current;
    if (clips.length === 0) return;
    setOpen(false);
    setRun({ running: true, complete: false, percent: 0, outputPath: null });
    const spec = exportSpec(clips, { ...dialog, encoder: effectiveEncoder(dialog.encoder, dialog.estimate), tracks: trackLevels });
    job.current = STARTING;
    early.current = [];
    cancelledWhileStarting.current = false;
    let id: string;
    try {
      id = String(await clipExport(spec as unknown as Record<string, unknown>));
    } catch (failure) {
      console.error("[EditorSection] Export start failed:", failure);
      if (cancelledWhileStarting.current) return;
      finishFailed(errorText(failure));
      return;
    }
    if (cancelledWhileStarting.current) {
      clipExportCancel(id).catch(() => {});
      return;
    }
    job.current = id;
    const waiting = early.current;
    early.current = [];
    for (const { event, payload } of waiting) handle(event, payload);
  }, [dialog, trackLevels, finishFailed, handle]);

  const cancel = useCallback(() => {
    const running = job.current;
    job.current = null;
    early.current = [];
    if (running === STARTING) cancelledWhileStarting.current = true;
    else if (running !== null) clipExportCancel(running).catch(() => {});
    setRun(IDLE_RUN);
  }, []);

  const done = useCallback(() => setRun(IDLE_RUN), []);

  return { open, dialog, setDialog, trackLevels, run, openDialog, closeDialog, start, cancel, done };
}

export type ExportController = ReturnType<typeof useExport>;
