// The route "/settings": the tab list with the game connection card, the
// active tab over the page's draft of the preferences, and the footer with
// Save. While the draft has unsaved changes the page guards every way out
// (tabs, Close, the window's close) with the unsaved-changes question.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";

import { ConfirmDialog, ErrorNotice, errorText } from "../../components";
import { PageGrid } from "../../components/PageGrid";
import { Panel } from "../../look";
import { windowCloseGuard } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { canLeave, registerLeaveGuard } from "../../services/leaveGuard";
import { close as closeWindow } from "../../services/shellWindow";
import { useFeed } from "../../services/stores/feedStore";
import { ConnectionCard } from "./ConnectionCard";
import { applySavedDisplay } from "./display/applyDisplay";
import { SettingsFooter } from "./SettingsFooter";
import { createSettingsDraft, type DraftDeps, type SettingsDraft } from "./settingsDraft";
import { SETTINGS_TABS, type SettingsTab } from "./tabs";
import type { SettingsTabId } from "./tabTypes";
import { useUnsavedPrompt, type UnsavedPrompt } from "./useUnsavedPrompt";
import "../../components/controlPage.css";
import "./settings.css";

const ignore = () => {};

// While dirty: the prompt is the leave guard and the window's close is held.
function useGuards(dirty: boolean, prompt: UnsavedPrompt) {
  const { ask } = prompt;
  useEffect(() => {
    if (!dirty) return;
    const release = registerLeaveGuard(async () => (await ask()) === "leave");
    windowCloseGuard(true).catch(ignore);
    return () => {
      release();
      windowCloseGuard(false).catch(ignore);
    };
  }, [dirty, ask]);

  // A close held by the guard asks; leaving lets the window take its usual
  // close path (tray, exit or the close prompt).
  useEffect(
    () =>
      onEventWhileMounted("close_guard", () => {
        void ask().then(async (answer) => {
          if (answer !== "leave") return;
          await windowCloseGuard(false).catch(ignore);
          closeWindow().catch(ignore);
        });
      }),
    [ask],
  );
}

function useDraft(deps?: Partial<DraftDeps>): SettingsDraft {
  const controller = useMemo(() => createSettingsDraft({ applyDisplay: applySavedDisplay, ...deps }), [deps]);
  useEffect(() => {
    void controller.load();
  }, [controller]);
  return controller;
}

function stageErrorText(name: string, text: string): string {
  return `The ${name} settings were not saved: ${text}`;
}

export function SettingsPage({ deps, tabs = SETTINGS_TABS }: { deps?: Partial<DraftDeps>; tabs?: readonly SettingsTab[] }) {
  const controller = useDraft(deps);
  const state = useFeed(controller.feed);
  const navigate = useNavigate();
  const prompt = useUnsavedPrompt(controller.save, controller.discard);
  useGuards(state.dirty, prompt);

  const [active, setActive] = useState<SettingsTabId>("general");
  const content = useRef<HTMLDivElement | null>(null);
  const choose = (id: SettingsTabId) => {
    if (id === active) {
      content.current?.scrollTo?.({ top: 0, behavior: "smooth" });
      return;
    }
    setActive(id);
    content.current?.scrollTo?.({ top: 0 });
  };

  const closePage = useCallback(async () => {
    if (await canLeave()) navigate(-1);
  }, [navigate]);

  const tab = tabs.find((entry) => entry.id === active) ?? tabs[0];
  const { Component } = tab;
  const errors = [
    ...(state.saveError ? [state.saveError] : []),
    ...Object.entries(state.stageErrors).map(([name, text]) => stageErrorText(name, text)),
  ];

  return (
    <div className="page-route settings-page" data-route="/settings">
      <PageGrid
        className="settings-page__grid"
        sideClassName="settings-page__side"
        side={
          <Panel title="Settings" className="settings-nav" contentClassName="settings-nav__content">
            <div className="settings-nav__tabs" role="tablist" aria-orientation="vertical" aria-label="Settings">
              {tabs.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  role="tab"
                  id={`settings-tab-${entry.id}`}
                  aria-selected={entry.id === active}
                  aria-controls="settings-tabpanel"
                  className={entry.id === active ? "settings-nav__tab is-active" : "settings-nav__tab"}
                  data-tab={entry.id}
                  onClick={() => choose(entry.id)}
                >
                  {entry.label}
                </button>
              ))}
            </div>
            <ConnectionCard />
          </Panel>
        }
        mainClassName="settings-page__main"
        main={
          <>
            <Panel title={tab.label} className="settings-content" contentClassName="settings-content__panel">
              <div
                ref={content}
                className="settings-content__scroll"
                role="tabpanel"
                id="settings-tabpanel"
                aria-labelledby={`settings-tab-${tab.id}`}
              >
                {state.loadError !== null && !state.loading ? (
                  <ErrorNotice error={`Your preferences could not be read: ${errorText(state.loadError)}`}
                    onRetry={() => void controller.load()} />
                ) : state.loading || !state.draft ? (
                  <p className="settings-content__loading">Loading preferences...</p>
                ) : (
                  <Component
                    draft={state.draft}
                    onChange={controller.change}
                    onChangeSection={controller.changeSection}
                    onStage={controller.stage}
                    stagedValue={controller.stagedValue}
                    onClosePage={() => void closePage()}
                    onResetDraft={controller.resetToDefaults}
                  />
                )}
              </div>
            </Panel>
            {errors.length > 0 && (
              <div className="settings-page__errors">
                {errors.map((text) => (
                  <ErrorNotice key={text} error={text} />
                ))}
              </div>
            )}
            <SettingsFooter
              dirty={state.dirty}
              saving={state.saving}
              onClose={() => void closePage()}
              onSave={() => void controller.save()}
            />
          </>
        }
      />
      <ConfirmDialog
        open={prompt.open}
        title="Unsaved Changes"
        message="You have unsaved changes."
        confirmLabel={state.saving ? "Saving..." : "Save changes"}
        cancelLabel="Discard changes"
        onConfirm={() => void prompt.saveAndAnswer()}
        onCancel={prompt.discardAndLeave}
        onDismiss={prompt.dismiss}
        initialFocus="confirm"
      />
    </div>
  );
}
