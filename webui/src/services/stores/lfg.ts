// The party finder's mirror of the program's `lfg` document (its record,
// taken as it comes), with the browse filters and the heroes chosen for
// applying beside it. One
// module-level store outlives the page, so a reopened page shows the last
// state at once. Every party finder command goes through here.
import {
  lfgAcceptApplication,
  lfgApply,
  lfgCloseParty,
  lfgFetchParties,
  lfgGetMyParty,
  lfgGetPendingApplications,
  lfgGetState,
  lfgPublishParty,
  lfgRejectApplication,
  lfgSetActive,
  lfgUpdateParty,
} from "../commands";
import { errorText } from "../notices/errorText";
import type { HeroChoice, LfgDocument, LfgParty } from "../types/lfg";
import { FeatureActivation } from "./featureActivation";
import { FeedStore, useFeed, type Feed } from "./feedStore";
import { forgetSocket, NO_LINK_TROUBLE, reportSocket } from "./socketLink";

export const RANK_FLOOR = 11;
export const RANK_CEILING = 116;
export const FILTER_DELAY_MS = 300;

export const LFG_DEFAULTS: LfgDocument = {
  connectionStatus: "disconnected",
  myParty: null,
  joinedParty: null,
  pendingApplications: [],
  myApplications: {},
  acceptedPartyCode: null,
  parties: [],
  totalPartyCount: 0,
  currentPage: 0,
  error: null,
  ...NO_LINK_TROUBLE,
};

export interface LfgFilters {
  region: string | null;
  queueType: string | null;
  rankMin: number;
  rankMax: number;
}

// A message of the player's own that the program could not send, kept
// until it is sent again or dismissed: what it was, and why.
export interface UnsentMessage {
  key: string;
  what: string;
  error: string;
}

// The program's answer to a message it could not deliver to the service.
export const isNotSent = (text: string): boolean => text.startsWith("not sent");

export interface LfgSnapshot extends LfgDocument {
  filters: LfgFilters;
  unsent: UnsentMessage[];
  applicantHeroes: HeroChoice[];
  // Counts the documents taken in, so a view can follow each one even when
  // it repeats the last.
  documents: number;
}

export interface PartyConfig {
  partyCode: string;
  region: string;
  queueType: string | null;
  slotsNeeded: number;
  rankMin: number | null;
  rankMax: number | null;
  heroes: HeroChoice[];
}

export type PartyUpdates = Omit<PartyConfig, "partyCode">;

type Update<T> = T | ((old: T) => T);

export function filtersForService(filters: LfgFilters) {
  const whole = filters.rankMin === RANK_FLOOR && filters.rankMax === RANK_CEILING;
  return {
    region: filters.region,
    queueType: filters.queueType,
    rankMin: whole ? null : filters.rankMin,
    rankMax: whole ? null : filters.rankMax,
  };
}

const whose = (applicant: string | null) => (applicant ? `${applicant}'s application` : "an application");

// A key of an id as the service sent it (text, number or anything else).
const idKey = (id: unknown): string => (typeof id === "string" ? id : JSON.stringify(id ?? null));

export class LfgStore {
  private readonly state = new FeedStore<LfgSnapshot>({
    ...LFG_DEFAULTS,
    filters: { region: null, queueType: null, rankMin: RANK_FLOOR, rankMax: RANK_CEILING },
    applicantHeroes: [],
    unsent: [],
    documents: 0,
  });
  readonly feed: Feed<LfgSnapshot> = this.state;
  private readonly resend = new Map<string, () => Promise<boolean>>();
  private filterTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly activity = new FeatureActivation({
    event: "lfg",
    name: "LfgStore",
    readState: () => lfgGetState(),
    setActive: (flag) => lfgSetActive(flag),
    accept: (payload) => this.accept(payload),
    onIdle: () => {
      if (this.filterTimer) clearTimeout(this.filterTimer);
      this.filterTimer = null;
      forgetSocket("party");
    },
  });

  current = (): LfgSnapshot => this.state.getSnapshot();

  // The step into "connected" fetches the first page, once per connection.
  accept(document: LfgDocument): void {
    const wasConnected = this.current().connectionStatus === "connected";
    this.state.patch({ ...document, documents: this.current().documents + 1 });
    reportSocket("party", this.current().connectionStatus, this.current());
    if (!wasConnected && this.current().connectionStatus === "connected") this.fetchParties(0);
  }

  // ---- activity ------------------------------------------------------------

  // Counts the page's openings; the first turns the connection on, the last
  // one's departure turns it off. Returns the matching deactivation.
  activate(): () => void {
    return this.activity.activate();
  }

  // ---- commands ------------------------------------------------------------

  // Rejections show nothing here: the service's verdicts come back as the
  // document's `error`.
  private run(what: string, call: () => Promise<unknown>): void {
    call().catch((error) => console.error(`[LfgStore] ${what} failed:`, error));
  }

  fetchParties(page: number): void {
    const filters = filtersForService(this.current().filters);
    this.run("fetch parties", () => lfgFetchParties(filters, page));
  }

  getMyParty(): void {
    this.run("get my party", () => lfgGetMyParty());
  }

  getPendingApplications(partyId: unknown): void {
    this.run("get pending applications", () => lfgGetPendingApplications(partyId));
  }

  // A message of the player's: sent, or kept as not sent with a way to
  // send it again. Resolves to whether it went.
  private async deliver(key: string, what: string, call: () => Promise<unknown>): Promise<boolean> {
    try {
      await call();
    } catch (error) {
      const text = errorText(error);
      if (!isNotSent(text)) {
        console.error(`[LfgStore] ${what} failed:`, error);
        return false;
      }
      this.resend.set(key, () => this.deliver(key, what, call));
      const others = this.current().unsent.filter((message) => message.key !== key);
      this.state.patch({ unsent: [...others, { key, what, error: text }] });
      return false;
    }
    this.forgetUnsent(key);
    return true;
  }

  resendUnsent(key: string): Promise<boolean> {
    return this.resend.get(key)?.() ?? Promise.resolve(false);
  }

  forgetUnsent(key: string): void {
    this.resend.delete(key);
    if (this.current().unsent.some((message) => message.key === key))
      this.state.patch({ unsent: this.current().unsent.filter((message) => message.key !== key) });
  }

  publishParty(config: PartyConfig): Promise<boolean> {
    return this.deliver("publish", "Your party listing", () => lfgPublishParty(config));
  }

  updateParty(partyId: unknown, updates: PartyUpdates): Promise<boolean> {
    return this.deliver("update", "The changes to your party", () => lfgUpdateParty(partyId, updates));
  }

  closeParty(partyId: unknown): Promise<boolean> {
    return this.deliver("close", "Closing your party", () => lfgCloseParty(partyId));
  }

  applyToParty(partyId: unknown, heroes: HeroChoice[], owner: string | null = null): Promise<boolean> {
    const what = owner ? `Your application to ${owner}'s party` : "Your application";
    return this.deliver(`apply:${idKey(partyId)}`, what, () => lfgApply(partyId, heroes));
  }

  // The card goes at once; the service's answer follows as a document.
  acceptApplication(applicationId: unknown, applicant: string | null = null): Promise<boolean> {
    const sent = this.deliver(`answer:${idKey(applicationId)}`, `Accepting ${whose(applicant)}`, () => lfgAcceptApplication(applicationId));
    this.dropApplication(applicationId);
    return sent;
  }

  rejectApplication(applicationId: unknown, applicant: string | null = null): Promise<boolean> {
    const sent = this.deliver(`answer:${idKey(applicationId)}`, `Declining ${whose(applicant)}`, () => lfgRejectApplication(applicationId));
    this.dropApplication(applicationId);
    return sent;
  }

  private dropApplication(applicationId: unknown): void {
    this.state.patch({
      pendingApplications: this.current().pendingApplications.filter(
        (application) => application.applicationId !== applicationId,
      ),
    });
  }

  // ---- values the interface sets -------------------------------------------

  setError(update: Update<unknown>): void {
    this.state.patch({ error: typeof update === "function" ? update(this.current().error) : update });
  }

  setApplicantHeroes(update: Update<HeroChoice[]>): void {
    this.state.patch({ applicantHeroes: typeof update === "function" ? update(this.current().applicantHeroes) : update });
  }

  setJoinedParty(update: Update<LfgParty | null>): void {
    this.state.patch({ joinedParty: typeof update === "function" ? update(this.current().joinedParty) : update });
  }

  clearAcceptedPartyCode(): void {
    this.state.patch({ acceptedPartyCode: null });
  }

  // ---- browse filters --------------------------------------------------------

  setFilterRegion(region: string | null): void {
    this.setFilters({ region });
  }

  setFilterQueueType(queueType: string | null): void {
    this.setFilters({ queueType });
  }

  setFilterRankMin(rankMin: number): void {
    this.setFilters({ rankMin });
  }

  setFilterRankMax(rankMax: number): void {
    this.setFilters({ rankMax });
  }

  // Quick changes fetch once, with the filters as they are when the last
  // change has rested; while not connected nothing is fetched.
  private setFilters(patch: Partial<LfgFilters>): void {
    this.state.patch({ filters: { ...this.current().filters, ...patch } });
    if (this.current().connectionStatus !== "connected") return;
    if (this.filterTimer) clearTimeout(this.filterTimer);
    this.filterTimer = setTimeout(() => {
      this.filterTimer = null;
      this.fetchParties(0);
    }, FILTER_DELAY_MS);
  }
}

export const lfgStore = new LfgStore();

export function useLfg(store: LfgStore = lfgStore): LfgSnapshot {
  return useFeed(store.feed);
}
