// Where recordings go and how much they may take: the capture folder with
// the free space of its disk (changed at once), the clip library's limit
// (part of the video configuration, staged with it) and the full matches'
// own limit (a preference).
import { FolderOpen } from "lucide-react";

import { StyledButton } from "../../../components";
import type { CaptureConfigState } from "../../../components/capture";
import { PanelError } from "../../../components/capture/CapturePanel";
import type { VideoConfig } from "../../../services/types";
import { SettingGroup, SettingRow, Slider } from "../../../components/settingControls";
import { matchQuotaGb } from "./highlightPrefs";
import { storageSizeText, usedShare } from "./storageText";
import type { CaptureFolder } from "./useCaptureFolder";

export interface StorageSectionProps {
  capture: CaptureFolder;
  video: CaptureConfigState<VideoConfig>;
  running: boolean;
  // Full matches are recorded: their limit shows.
  fullMatches: boolean;
  highlights: Record<string, unknown>;
  onChange: (key: string, value: unknown) => void;
}

function DiskLine({ capture }: { capture: CaptureFolder }) {
  const { disk } = capture;
  const share = disk ? usedShare(disk.available_bytes, disk.total_bytes) : null;
  return (
    <>
      <p className="setting-note storage-line">
        Clips and full matches are saved here.
        {disk && (
          <>
            {" "}
            <strong>{storageSizeText(disk.available_bytes)}</strong> free of {storageSizeText(disk.total_bytes)} on this drive.
          </>
        )}{" "}
        <button type="button" className="link-button storage-line__reset" onClick={() => void capture.resetToDefault()}>
          Reset to default
        </button>
      </p>
      {share !== null && (
        <div
          className="storage-usage"
          role="meter"
          aria-label="Disk in use"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(share * 100)}
        >
          <div className="storage-usage__fill" style={{ width: `${share * 100}%` }} />
        </div>
      )}
    </>
  );
}

export function StorageSection({ capture, video, running, fullMatches, highlights, onChange }: StorageSectionProps) {
  const quotaLocked = running || !video.settled;
  return (
    <SettingGroup title="Storage" className="highlight-storage">
      <SettingRow label="Save Location" className="setting-row--stacked">
        <div className="storage-folder">
          <span className="storage-folder__path" title={capture.folder}>
            {capture.folder || "…"}
          </span>
          <StyledButton className="storage-folder__change" onClick={() => void capture.change()}>
            <FolderOpen aria-hidden="true" /> Change…
          </StyledButton>
        </div>
        <DiskLine capture={capture} />
        {capture.refusal && <PanelError text={capture.refusal} />}
      </SettingRow>
      <SettingRow
        label="Maximum Clip Storage (GB)"
        disabled={quotaLocked}
        description={
          running
            ? "Stop capture to change the clip storage limit."
            : "When the limit is reached, the oldest clips are deleted first. Favourited clips are never pruned."
        }
      >
        <Slider label="Maximum Clip Storage (GB)" min={5} max={100} step={5} value={video.config.quota_gb} suffix=" GB"
          onChange={(quota_gb) => video.update({ quota_gb })} />
      </SettingRow>
      {fullMatches && (
        <SettingRow
          label="Maximum Match Storage (GB)"
          description="Full matches use their own storage budget, separate from clips. When the limit is reached, the oldest matches are deleted first."
        >
          <Slider label="Maximum Match Storage (GB)" min={20} max={200} step={10} value={matchQuotaGb(highlights)} suffix=" GB"
            onChange={(next) => onChange("maxMatchQuotaGb", next)} />
        </SettingRow>
      )}
    </SettingGroup>
  );
}
