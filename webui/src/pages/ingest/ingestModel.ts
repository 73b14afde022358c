// The ingestion page's state and what changes it. Everything it shows is
// the program's: the page asks for one view (`ingest_page_state`) of the
// chosen page, status filter, game modes and selected match, and asks
// again on every change and, 150 ms after the last of a burst, on the
// program's events. Replies are numbered: only the reply to the newest
// request is shown, so a slow answer to an older filter or page never
// replaces the view the user asked for last.
import {
  ingestCheckAll,
  ingestCheckCancel,
  ingestCheckGet,
  ingestCopyNext,
  ingestCopyReset,
  ingestHistorySyncBackend,
  ingestMarkUnavailable,
  ingestPageActive,
  ingestPageState,
  ingestRateLimitPause,
  ingestRateLimitResume,
  ingestRetry,
  openExternal,
  type IngestCard,
  type IngestCardStatus,
  type IngestCheckStatus,
  type IngestPageState,
} from "../../services/commands";
import { connectionStore } from "../../services/connection";
import { onEventWhileMounted } from "../../services/events";
import { SITE_ORIGIN } from "../../services/hosts";
import { digitsOnly } from "../../services/outsideText";
import { FeedStore, type Feed } from "../../services/stores/feedStore";
import { statusMessage } from "./ingestText";
import { ALL_GROUPS, modesArgument, type ModeGroupKey } from "./modeGroups";

export const REFRESH_DELAY_MS = 150;

export type StatusFilter = "all" | IngestCardStatus;

// The line under the selected match that says how an action went. A failed
// clipboard write also carries the id, shown for the user to select.
export interface ResultLine {
  text: string;
  id?: string;
}

export interface IngestPageSnapshot {
  page: number;
  view: IngestPageState | null;
  // The last refresh failed: the view shown is the one before it.
  stale: boolean;
  filter: StatusFilter;
  groups: readonly ModeGroupKey[];
  selected: IngestCard | null;
  busy: boolean;
  result: ResultLine | null;
  check: IngestCheckStatus | null;
}

export type WrappedAction = "retry" | "unavailable" | "pause" | "resume";

const REFRESH_EVENTS = ["history_progress", "history_sync", "match_status", "match_enriched"] as const;

const textOr = (error: unknown, fallback: string) => (typeof error === "string" && error !== "" ? error : fallback);

// The product site's page of one of the account's matches; null unless both
// ids are decimal and the build knows the site.
export function matchSummaryUrl(accountId: unknown, matchId: unknown, site = SITE_ORIGIN): string | null {
  const account = digitsOnly(accountId);
  const match = digitsOnly(matchId);
  if (!account || !match || !site) return null;
  return `${site}/profile/${account}/matches/${match}/summary`;
}

export class IngestPageModel {
  private readonly state = new FeedStore<IngestPageSnapshot>({
    page: 1,
    view: null,
    stale: false,
    filter: "all",
    groups: ALL_GROUPS,
    selected: null,
    busy: false,
    result: null,
    check: null,
  });
  readonly feed: Feed<IngestPageSnapshot> = this.state;
  private sent = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  // A closed page takes no answer that comes after it.
  private closed = false;

  snapshot = (): IngestPageSnapshot => this.state.getSnapshot();

  private set(change: Partial<IngestPageSnapshot>): void {
    if (!this.closed) this.state.patch(change);
  }

  // Opens the page: tells the program, reads the check and the first view,
  // and listens. The returned function closes it again.
  open(): () => void {
    this.closed = false;
    ingestPageActive(true).catch(() => {});
    ingestCheckGet().then(
      (check) => this.set({ check }),
      () => {},
    );
    const offs = [
      ...REFRESH_EVENTS.map((event) => onEventWhileMounted(event, () => this.refreshSoon())),
      onEventWhileMounted("ingest_check", (check) => this.set({ check })),
      // A check that failed while Quillmarsh could not be reached runs again
      // once it answers.
      connectionStore.onBack("backend", () => this.syncWithBackend()),
    ];
    void this.refresh();
    return () => {
      for (const off of offs) off();
      if (this.timer) clearTimeout(this.timer);
      this.timer = null;
      this.closed = true;
      ingestPageActive(false).catch(() => {});
    };
  }

  // A burst of events makes one refresh, 150 ms after the last of them.
  refreshSoon(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.refresh();
    }, REFRESH_DELAY_MS);
  }

  async refresh(page: number = this.snapshot().page): Promise<void> {
    const request = ++this.sent;
    const { filter, groups, selected } = this.snapshot();
    try {
      const view = await ingestPageState(page, filter === "all" ? null : filter, modesArgument(groups), selected?.matchId ?? null);
      if (this.closed || request !== this.sent) return;
      const index = view.page.index;
      const change: Partial<IngestPageSnapshot> = { view, stale: false };
      if (index !== page) change.page = index;
      const current = this.snapshot().selected;
      if (current) {
        change.selected =
          (view.selected?.matchId === current.matchId ? view.selected : null) ??
          view.page.cards.find((card) => card.matchId === current.matchId) ??
          current;
      }
      this.set(change);
    } catch (error) {
      if (this.closed || request !== this.sent) return;
      console.error("[MatchIngestionPage] ingestPageState failed:", error);
      this.set({ stale: true });
    }
  }

  goToPage(page: number): void {
    this.set({ page });
    void this.refresh(page);
  }

  // A pressed box shows everything again.
  pressFilter(key: IngestCardStatus): void {
    const filter: StatusFilter = this.snapshot().filter === key ? "all" : key;
    this.set({ filter, selected: null, result: null, page: 1 });
    void this.refresh(1);
  }

  setGroups(groups: readonly ModeGroupKey[]): void {
    this.set({ groups, page: 1 });
    void this.refresh(1);
  }

  select(card: IngestCard): void {
    const selected = this.snapshot().selected?.matchId === card.matchId ? null : card;
    this.set({ result: null, selected });
    void this.refresh();
  }

  setResult(result: ResultLine | null): void {
    this.set({ result });
  }

  async runAction(action: WrappedAction, card?: IngestCard | null): Promise<void> {
    this.set({ busy: true, result: null });
    try {
      // Only a retry answers how the match stands; the others say done.
      if (action === "retry" && card) this.set({ result: { text: statusMessage((await ingestRetry(card.matchId)).status) } });
      else if (action === "unavailable" && card) await ingestMarkUnavailable(card.matchId);
      else if (action === "pause") await ingestRateLimitPause();
      else if (action === "resume") await ingestRateLimitResume();
    } catch (error) {
      this.set({ result: { text: textOr(error, "Something went wrong. Try again.") } });
    }
    this.set({ busy: false });
    await this.refresh();
  }

  async checkAll(): Promise<void> {
    this.set({ busy: true });
    try {
      this.set({ check: await ingestCheckAll() });
    } catch (error) {
      this.set({ result: { text: textOr(error, "Could not start the check. Try again.") } });
    }
    this.set({ busy: false });
  }

  stopCheck(): void {
    ingestCheckCancel().catch(() => {});
  }

  // Resolves to the id to put on the clipboard (digits only), or null. The
  // caller starts the clipboard write with this promise inside the click.
  async copyNext(): Promise<string | null> {
    this.set({ busy: true });
    const selected = this.snapshot().selected;
    const chosen = selected && selected.status === "waiting" ? selected.matchId : null;
    let id: string | null = null;
    try {
      const reply = await ingestCopyNext(chosen, modesArgument(this.snapshot().groups));
      id = digitsOnly(reply.matchId);
      if (chosen) this.set({ selected: null });
      void this.refresh();
    } catch (error) {
      this.set({ result: { text: textOr(error, "Could not copy the next ID. Try again.") } });
    }
    this.set({ busy: false });
    return id;
  }

  startOver(): void {
    ingestCopyReset().then(
      () => this.refresh(),
      () => this.refresh(),
    );
  }

  openOnSite(card: IngestCard): void {
    const url = matchSummaryUrl(this.snapshot().view?.account?.accountId, card.matchId);
    if (url) openExternal(url).catch(() => {});
  }

  syncWithBackend(): void {
    ingestHistorySyncBackend().catch(() => {});
  }
}
