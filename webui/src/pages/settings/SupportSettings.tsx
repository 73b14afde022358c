// The Support block under the General tab: the beta notice, the community,
// the first-run tour again, the log folder, a diagnostics bundle, and a
// reset of every preference to its default (into the draft, stored on Save).
import { FolderOpen, LifeBuoy, MessageCircleMore, RotateCcw, Save } from "lucide-react";
import { useRef, useState } from "react";

import { ConfirmDialog, StyledButton } from "../../components";
import { SHOW_TOUR_EVENT } from "../../services/tourOpening";
import { diagnosticsExport, openLogFolder } from "../../services/commands";
import { UserPreferences } from "../../services/prefs";
import { SettingGroup } from "../../components/settingControls";
import { openCommunity } from "./links";

export const TOUR_DELAY_MS = 100;

export function SupportSettings({ onClosePage, onResetDraft }: { onClosePage: () => void; onResetDraft: () => void }) {
  const [exporting, setExporting] = useState(false);
  // Two clicks within one render both see `exporting` false; the ref does not.
  const exportRunning = useRef(false);
  const [resetAsked, setResetAsked] = useState(false);
  const [resetting, setResetting] = useState(false);

  const saveDiagnostics = async () => {
    if (exportRunning.current) return;
    exportRunning.current = true;
    setExporting(true);
    try {
      await diagnosticsExport();
    } catch (error) {
      console.error("[SupportSettings] diagnostics export failed:", error);
    } finally {
      exportRunning.current = false;
      setExporting(false);
    }
  };

  const showTutorial = () => {
    void UserPreferences.resetFtue();
    onClosePage();
    setTimeout(() => window.dispatchEvent(new Event(SHOW_TOUR_EVENT)), TOUR_DELAY_MS);
  };

  const reset = () => {
    setResetAsked(false);
    setResetting(true);
    onResetDraft();
    setResetting(false);
  };

  return (
    <SettingGroup title="Support" className="support-settings">
      <div className="support-settings__notice">
        <p>
          <strong>This is an early beta version of the Standalone Quillmarsh Rarivuzaz.</strong>
        </p>
        <p>You may find bugs, experience issues, or have suggestions for how we can improve it.</p>
        <p>
          To report an issue or to suggest features, post in the #standalone-beta-feedback channel or the specific
          Windows or Linux bug threads.
        </p>
      </div>
      <div className="support-settings__actions">
        <StyledButton onClick={openCommunity}>
          <MessageCircleMore aria-hidden="true" />
          Join Discord
        </StyledButton>
        <StyledButton onClick={showTutorial}>
          <LifeBuoy aria-hidden="true" />
          Show Tutorial
        </StyledButton>
        <StyledButton
          onClick={() => openLogFolder().catch((error) => console.error("[SupportSettings] open log folder failed:", error))}
        >
          <FolderOpen aria-hidden="true" />
          Open Log Folder
        </StyledButton>
        <StyledButton
          className="support-settings__diagnostics"
          title="Save a zip of logs and diagnostics you can send us. Nothing is uploaded automatically."
          disabled={exporting}
          onClick={() => void saveDiagnostics()}
        >
          <Save aria-hidden="true" />
          {exporting ? "Saving..." : "Save Diagnostics"}
        </StyledButton>
        <StyledButton
          variant="danger"
          className="support-settings__reset"
          disabled={resetting}
          onClick={() => setResetAsked(true)}
        >
          <RotateCcw className={resetting ? "qm-spin" : undefined} aria-hidden="true" />
          {resetting ? "Resetting..." : "Reset Settings"}
        </StyledButton>
      </div>
      <ConfirmDialog
        open={resetAsked}
        variant="danger"
        title="Reset Settings"
        message="Are you sure you want to reset all settings to their defaults? This action cannot be undone."
        confirmLabel="Reset"
        cancelLabel="Cancel"
        onConfirm={reset}
        onCancel={() => setResetAsked(false)}
      />
    </SettingGroup>
  );
}
