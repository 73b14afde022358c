// The left column of the party finder: Find (browse filters and the
// player's own profile as hosts see it) or Create (the party's settings,
// publishing it, and keeping the published party in step with every later
// edit). It also closes the hosted party and leaves a joined one.
import { X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { ConfirmDialog, LfgDropdown, StyledButton, useEscape, type DropdownOption } from "../../components";
import { useAccount } from "../../services/account";
import { connectionStore } from "../../services/connection";
import { usePlayerName } from "../../services/playerName";
import { useStandingEffect } from "../../services/useStandingEffect";
import { lfgStore, useLfg, type LfgStore, type PartyUpdates } from "../../services/stores/lfg";
import { serviceNumber, serviceText } from "../../services/stores/serviceText";
import type { HeroChoice, LfgParty } from "../../services/types/lfg";
import { CollapseButton, useCollapse } from "../../components/ControlPage";
import { HeroPriorityGrid } from "./heroChoices";
import {
  choicesOf,
  hasPartyId,
  MAX_RANK,
  MIN_RANK,
  QUEUE_TYPES,
  rangeForService,
  REGIONS,
  serviceErrorText,
  slotLimit,
} from "./lfgText";
import { MyPartyView, PartyPreview, ProfilePreview } from "./previews";
import { RankRangeSlider } from "./RankRangeSlider";
import { readPlayerData, type RankedPlayer } from "./ranking";

export type LfgMode = "browse" | "create";

export const UPDATE_DELAY_MS = 300;
export const PUBLISH_LOCK_MS = 1000;
export const PARTY_CODE_MAX = 20;

export interface PartyForm {
  partyCode: string;
  region: string;
  queueType: string | null;
  slotsNeeded: number;
  rankMin: number;
  rankMax: number;
  heroes: HeroChoice[];
}

export const EMPTY_FORM: PartyForm = {
  partyCode: "",
  region: "na_west",
  queueType: null,
  slotsNeeded: 1,
  rankMin: MIN_RANK,
  rankMax: MAX_RANK,
  heroes: [],
};

// A queue type with fewer places lowers a larger slot count to fit.
export function withSlotLimit(form: PartyForm): PartyForm {
  const limit = slotLimit(form.queueType);
  return form.slotsNeeded > limit ? { ...form, slotsNeeded: limit } : form;
}

export function formFromParty(party: LfgParty, partyCode: string): PartyForm {
  return withSlotLimit({
    partyCode,
    region: serviceText(party.region) ?? "na_west",
    queueType: serviceText(party.queueType),
    slotsNeeded: serviceNumber(party.slotsNeeded) ?? 1,
    rankMin: serviceNumber(party.rankMin) ?? MIN_RANK,
    rankMax: serviceNumber(party.rankMax) ?? MAX_RANK,
    heroes: choicesOf(party.heroes),
  });
}

export function updatesOf(form: PartyForm): PartyUpdates {
  return {
    region: form.region,
    queueType: form.queueType,
    slotsNeeded: form.slotsNeeded,
    ...rangeForService(form.rankMin, form.rankMax),
    heroes: form.heroes,
  };
}

export const canPublish = (form: PartyForm) => form.partyCode.trim() !== "" && form.heroes.length >= 3;

// The dropdowns carry text values; the empty text stands for null.
const queueOptions: DropdownOption<string>[] = QUEUE_TYPES.map((q) => ({ value: q.value ?? "", label: q.label }));
const regionOptions: DropdownOption<string>[] = REGIONS.map((r) => ({ value: r.id, label: r.name }));
const filterRegionOptions: DropdownOption<string>[] = [{ value: "", label: "All" }, ...regionOptions];

const nullIfEmpty = (value: string) => (value === "" ? null : value);

interface LfgControlPanelProps {
  mode: LfgMode;
  onModeChange: (mode: LfgMode) => void;
  connectionStatus: string;
  disabled?: boolean;
  store?: LfgStore;
}

// The signed-in player as the backend knows them; loading until the lookup
// ends. A lookup that could not be made is `unread`, not a player without a
// rank, and is made again when the backend answers again.
function usePlayerData(accountId: string | null): { loading: boolean; player: RankedPlayer | null; unread: boolean } {
  const [state, setState] = useState<{ loading: boolean; player: RankedPlayer | null; unread: boolean }>({
    loading: Boolean(accountId),
    player: null,
    unread: false,
  });
  const [attempt, setAttempt] = useState(0);
  useStandingEffect(
    (run) => {
      if (!accountId) {
        setState({ loading: false, player: null, unread: false });
        return;
      }
      setState((old) => ({ ...old, loading: old.player === null && !old.unread }));
      const show = run.keep(setState);
      readPlayerData(accountId).then(
        ({ data, unread }) => show({ loading: false, player: data, unread }),
        (error) => {
          console.error("[LfgControlPanel] Error fetching player data:", error);
          show({ loading: false, player: null, unread: true });
        },
      );
    },
    [accountId, attempt],
  );
  useEffect(() => {
    if (!state.unread) return;
    return connectionStore.onBack("backend", () => setAttempt((n) => n + 1));
  }, [state.unread]);
  return state;
}

export function LfgControlPanel({ mode, onModeChange, connectionStatus, disabled = false, store = lfgStore }: LfgControlPanelProps) {
  const lfg = useLfg(store);
  const { user } = useAccount();
  const { loading, player, unread } = usePlayerData(user?.accountId ? user.accountId : null);
  const playerName = usePlayerName();
  const collapse = useCollapse(disabled);
  const [form, setForm] = useState<PartyForm>(EMPTY_FORM);
  const [overlayOpen, setOverlayOpen] = useState(false);
  const [closeConfirm, setCloseConfirm] = useState(false);
  const [leaveConfirm, setLeaveConfirm] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const formRef = useRef(form);
  formRef.current = form;
  const updateTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const publishTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const myParty = lfg.myParty;
  const hosting = myParty !== null;
  const partyRef = useRef(myParty);
  partyRef.current = myParty;

  const cancelUpdate = () => {
    if (updateTimer.current) clearTimeout(updateTimer.current);
    updateTimer.current = null;
  };

  // Every document with a hosted party fills the form from it; an edit
  // still waiting to be sent is replaced and never sent.
  useEffect(() => {
    const party = store.current().myParty;
    if (!party) return;
    cancelUpdate();
    const next = formFromParty(party, formRef.current.partyCode);
    formRef.current = next;
    setForm(next);
  }, [store, lfg.documents]);

  useEffect(
    () => () => {
      cancelUpdate();
      if (publishTimer.current) clearTimeout(publishTimer.current);
    },
    [],
  );

  // A user's edit. While a published party exists, the form is sent 300 ms
  // after the last edit.
  const edit = useCallback(
    (patch: Partial<PartyForm>) => {
      const next = withSlotLimit({ ...formRef.current, ...patch });
      formRef.current = next;
      setForm(next);
      // The code is not part of a party's updates.
      const sendsUpdate = Object.keys(patch).some((key) => key !== "partyCode");
      if (!hasPartyId(partyRef.current) || !sendsUpdate) return;
      cancelUpdate();
      updateTimer.current = setTimeout(() => {
        updateTimer.current = null;
        const current = partyRef.current;
        if (hasPartyId(current)) void store.updateParty(current!.partyId, updatesOf(formRef.current));
      }, UPDATE_DELAY_MS);
    },
    [store],
  );

  const changeMode = (next: LfgMode) => {
    if (disabled) return;
    if (next === "create" && lfg.joinedParty) {
      setLeaveConfirm(true);
      return;
    }
    onModeChange(next);
    setOverlayOpen(false);
  };

  const publish = () => {
    if (!canPublish(form) || publishing) return;
    setPublishing(true);
    if (publishTimer.current) clearTimeout(publishTimer.current);
    publishTimer.current = setTimeout(() => setPublishing(false), PUBLISH_LOCK_MS);
    store.setError(null);
    void store.publishParty({
      partyCode: form.partyCode.trim(),
      region: form.region,
      queueType: form.queueType,
      slotsNeeded: form.slotsNeeded,
      ...rangeForService(form.rankMin, form.rankMax),
      heroes: form.heroes,
    });
  };

  const create = mode === "create";
  const title =
    create && myParty
      ? `My Party (${serviceNumber(myParty.slotsFilled) ?? 0}/${serviceNumber(myParty.slotsNeeded) ?? 0})`
      : "LFG";
  const shownParty = myParty ?? lfg.joinedParty;
  const error = serviceErrorText(lfg.error);
  const heroesOfMode = create ? form.heroes : lfg.applicantHeroes;
  const setHeroesOfMode = (next: HeroChoice[]) => (create ? edit({ heroes: next }) : store.setApplicantHeroes(next));
  const openHeroes = () => {
    if (!disabled) setOverlayOpen(true);
  };

  const slotOptions: DropdownOption<number>[] = Array.from({ length: slotLimit(form.queueType) }, (_, i) => ({
    value: i + 1,
    label: String(i + 1),
  }));

  return (
    <section
      className={["panel", "control-panel", "lfg-control", "lfg-control-panel", disabled ? "is-disabled" : "", collapse.classes]
        .filter(Boolean)
        .join(" ")}
      aria-disabled={disabled || undefined}
    >
      <header className="panel__header control-panel__header" onClick={collapse.toggle}>
        <h2 className="panel__title">{title}</h2>
        <div className="control-panel__header-tools">
          {connectionStatus === "connected" && !disabled && (
            <span className="lfg-connected-dot" title="Connected" aria-label="Connected" role="img" />
          )}
          <div className="lfg-mode-toggle" role="group" aria-label="Mode" onClick={(event) => event.stopPropagation()}>
            <StyledButton active={!create} aria-pressed={!create} disabled={disabled} onClick={() => changeMode("browse")}>
              Find
            </StyledButton>
            <StyledButton active={create} aria-pressed={create} disabled={disabled} onClick={() => changeMode("create")}>
              Create
            </StyledButton>
          </div>
          <CollapseButton collapse={collapse} label="party controls" />
        </div>
      </header>
      <div className="panel__content control-panel__content">
        {error && (
          <p className="lfg-error" role="alert">
            {error}
          </p>
        )}
        {!create && shownParty ? (
          <MyPartyView
            party={shownParty}
            hosted={hosting}
            myApplications={lfg.myApplications}
            acceptedPartyCode={lfg.acceptedPartyCode}
            onClose={() => setCloseConfirm(true)}
            onLeave={() => store.setJoinedParty(null)}
          />
        ) : !create ? (
          <ProfilePreview
            loading={loading}
            player={player}
            unread={unread}
            playerName={playerName}
            heroes={lfg.applicantHeroes}
            region={lfg.filters.region}
            rankMin={lfg.filters.rankMin}
            rankMax={lfg.filters.rankMax}
            onOpenHeroes={openHeroes}
            disabled={disabled}
          />
        ) : (
          <PartyPreview
            player={player}
            unread={unread}
            playerName={playerName}
            heroes={form.heroes}
            region={form.region}
            rankMin={form.rankMin}
            rankMax={form.rankMax}
            slotsNeeded={form.slotsNeeded}
            slotsFilled={myParty ? (serviceNumber(myParty.slotsFilled) ?? 0) : 0}
            onOpenHeroes={openHeroes}
            disabled={disabled}
          />
        )}
        <div className="lfg-settings">
          <h3 className="lfg-settings__title">{create ? "Party Settings" : "Search Filters"}</h3>
          {create ? (
            <>
              <LfgDropdown prefix="Region:" options={regionOptions} value={form.region} disabled={disabled}
                onChange={(region) => edit({ region })} />
              <LfgDropdown prefix="Queue Type:" options={queueOptions} value={form.queueType ?? ""} disabled={disabled}
                onChange={(value) => edit({ queueType: nullIfEmpty(value) })} />
              <RankRangeSlider min={form.rankMin} max={form.rankMax} disabled={disabled}
                onChange={(rankMin, rankMax) => edit({ rankMin, rankMax })} />
            </>
          ) : (
            <>
              <LfgDropdown prefix="Region:" options={filterRegionOptions} value={lfg.filters.region ?? ""} disabled={disabled}
                onChange={(value) => store.setFilterRegion(nullIfEmpty(value))} />
              <LfgDropdown prefix="Queue Type:" options={queueOptions} value={lfg.filters.queueType ?? ""} disabled={disabled}
                onChange={(value) => store.setFilterQueueType(nullIfEmpty(value))} />
              <RankRangeSlider min={lfg.filters.rankMin} max={lfg.filters.rankMax} disabled={disabled}
                onChange={(rankMin, rankMax) => {
                  if (rankMin !== lfg.filters.rankMin) store.setFilterRankMin(rankMin);
                  if (rankMax !== lfg.filters.rankMax) store.setFilterRankMax(rankMax);
                }} />
            </>
          )}
        </div>
        {create && (
          <div className="lfg-publish-row">
            <LfgDropdown prefix="Empty Slots:" options={slotOptions} value={form.slotsNeeded} disabled={disabled}
              onChange={(slotsNeeded) => edit({ slotsNeeded })} />
            <input
              className="text-field lfg-input"
              type="text"
              placeholder="Party Code"
              aria-label="Party Code"
              maxLength={PARTY_CODE_MAX}
              value={form.partyCode}
              disabled={disabled}
              onChange={(event) => edit({ partyCode: event.target.value.slice(0, PARTY_CODE_MAX) })}
            />
            {hosting ? (
              <StyledButton variant="danger" disabled={disabled} onClick={() => setCloseConfirm(true)}>
                Close Party
              </StyledButton>
            ) : (
              <StyledButton variant="primary" disabled={disabled || publishing || !canPublish(form)} onClick={publish}>
                {publishing ? "Publishing..." : "Publish"}
              </StyledButton>
            )}
          </div>
        )}
        {!create && !shownParty && (
          <p className="lfg-help">
            Browse parties looking for players, join by clicking "apply" on a party card. Hosts will see your profile and
            heroes when you apply.
          </p>
        )}
      </div>
      {overlayOpen && (
        <HeroOverlay
          create={create}
          heroes={heroesOfMode}
          onChange={setHeroesOfMode}
          onClose={() => setOverlayOpen(false)}
        />
      )}
      <ConfirmDialog
        open={closeConfirm}
        variant="danger"
        title="Close Party"
        message="Are you sure you want to close your party? This will remove it from the listing and reject any pending applications."
        confirmLabel="Close Party"
        cancelLabel="Cancel"
        onConfirm={() => {
          if (myParty) void store.closeParty(myParty.partyId);
          setCloseConfirm(false);
        }}
        onCancel={() => setCloseConfirm(false)}
      />
      <ConfirmDialog
        open={leaveConfirm}
        variant="danger"
        title="Leave Current Party"
        message="You're already in a party. Creating a new one will remove you from it. Continue?"
        confirmLabel="Leave & Create"
        cancelLabel="Cancel"
        onConfirm={() => {
          setLeaveConfirm(false);
          store.setJoinedParty(null);
          onModeChange("create");
          setOverlayOpen(false);
        }}
        onCancel={() => setLeaveConfirm(false)}
      />
    </section>
  );
}

function HeroOverlay({ create, heroes, onChange, onClose }: {
  create: boolean;
  heroes: HeroChoice[];
  onChange: (next: HeroChoice[]) => void;
  onClose: () => void;
}) {
  useEscape(true, onClose);
  const short = create && heroes.length < 3;
  return (
    <div className="lfg-hero-overlay" role="dialog" aria-label="Select Heroes">
      <div className="lfg-hero-overlay__header">
        <h3 className="lfg-hero-overlay__title">Select Heroes</h3>
        <span className="lfg-hero-overlay__legend">Standard · Priority · Highest</span>
        <button type="button" className="icon-button" aria-label="Close" onClick={onClose}>
          <X aria-hidden="true" />
        </button>
      </div>
      <HeroPriorityGrid selected={heroes} onChange={onChange} minimum={create ? 3 : 0} compact hideHeader />
      <StyledButton variant="primary" className="lfg-hero-overlay__done" onClick={onClose}>
        {`Done (${heroes.length} selected${short ? " - min 3" : ""})`}
      </StyledButton>
    </div>
  );
}
