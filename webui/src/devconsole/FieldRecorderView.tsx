// The field recorder: chosen live-player fields of every tick appended to
// field-log.jsonl in the logs folder. The line count is read on opening and
// after a start, never polled.
import { useState } from "react";

import { recordingStatus, startRecording, stopRecording } from "../services/commands";
import { useStandingEffect } from "../services/useStandingEffect";
import type { RecordingStatus } from "../services/types/console";
import { errorText, replyText } from "./format";
import type { AddLogEntry } from "./DeveloperConsole";

export const DEFAULT_FIELDS = "net_worth, kills, deaths, assists";

export const splitFields = (text: string) =>
  text
    .split(",")
    .map((field) => field.trim())
    .filter((field) => field !== "");

export function FieldRecorderView({ addEntry }: { addEntry: AddLogEntry }) {
  const [fields, setFields] = useState(DEFAULT_FIELDS);
  const [state, setState] = useState<RecordingStatus | null>(null);

  const read = (take: (status: RecordingStatus) => void = setState) =>
    recordingStatus().then(take, (error: unknown) => console.warn("[FieldRecorderView] recording_status failed:", error));

  useStandingEffect((run) => {
    void read(run.keep(setState));
  }, []);

  const start = async () => {
    try {
      const path = await startRecording(splitFields(fields));
      addEntry("INFO", "start_recording", `recording → ${replyText(path)}`);
      await read();
    } catch (error) {
      addEntry("ERROR", "start_recording", errorText(error));
    }
  };

  const stop = async () => {
    try {
      const reply = await stopRecording();
      addEntry("INFO", "stop_recording", replyText(reply));
      setState({ active: false });
    } catch (error) {
      addEntry("ERROR", "stop_recording", errorText(error));
    }
  };

  const recording = state?.active === true;
  return (
    <div className="dc-recorder">
      <p className="dc-hint">
        Record selected LivePlayer fields to a JSONL file while playing. Comma-separated field names (e.g.{" "}
        <code>net_worth, kills</code>); leave blank to capture the full snapshot each tick.
      </p>
      <div className="dc-recorder__bar">
        <input
          className="dc-input dc-recorder__fields"
          placeholder="fields to log (blank = all)"
          value={fields}
          disabled={recording}
          onChange={(e) => setFields(e.target.value)}
        />
        {recording ? (
          <button type="button" className="dc-button dc-button--danger" onClick={stop}>
            Stop log ({state.lines ?? 0})
          </button>
        ) : (
          <button type="button" className="dc-button dc-button--primary" onClick={start}>
            Record fields
          </button>
        )}
      </div>
      {recording ? <div className="dc-muted">→ {state.path}</div> : null}
    </div>
  );
}
