// The page's one quest state. The header's quests button starts it; the
// panel and the button only read it. Once started, its `quests` event stays
// attached for the run: the button that reads it is always there.
import { subscribe, type Unsubscribe } from "../../services/bridge";
import { connectionStore, type ConnectionStore } from "../../services/connection";
import { questClaim, questsGetState, questsRefresh } from "../../services/commands";
import { errorText } from "../../services/notices/errorText";
import { FeedStore, useFeed, type Feed } from "../../services/stores/feedStore";
import type { QuestState } from "../../services/types";
import {
  acceptQuestState,
  claimOutcome,
  DEFAULT_QUEST_STATE,
  groupQuests,
  type ClaimOutcome,
  type QuestGroups,
  type QuestPanelState,
} from "./questMath";

export interface QuestSnapshot {
  state: QuestPanelState;
  // The first state has arrived (by reply or push).
  loaded: boolean;
  // The main read's rejection text, until a state arrives.
  loadError: string | null;
  // The state is the program's built-in quest set, evaluated over the
  // stored matches, in place of the backend's.
  builtIn: boolean;
}


export class QuestStore {
  private readonly value = new FeedStore<QuestSnapshot>({ state: DEFAULT_QUEST_STATE, loaded: false, loadError: null, builtIn: false });
  readonly feed: Feed<QuestSnapshot> = this.value;
  private unlisten: Unsubscribe | null = null;
  private starting: Promise<void> | null = null;
  private refreshedOnce = false;
  private offBack: (() => void) | null = null;

  constructor(private readonly connections: ConnectionStore = connectionStore) {}

  current = (): QuestSnapshot => this.value.getSnapshot();

  accept(document: QuestState): void {
    this.value.set({ state: acceptQuestState(document), loaded: true, loadError: null, builtIn: document.local === true });
  }

  // Once per page; a call while one runs does nothing. A failed
  // subscription lets the next caller try again.
  start(): Promise<void> {
    if (this.unlisten) return Promise.resolve();
    if (this.starting) return this.starting;
    this.starting = (async () => {
      try {
        this.unlisten = await subscribe<QuestState>("quests", (document) => this.accept(document));
      } catch {
        this.starting = null;
        return;
      }
      // Quests read while Quillmarsh could not be reached are the built-in
      // set; the account's own come back with the backend, without waiting
      // for the panel to open again.
      this.offBack ??= this.connections.onBack("backend", () => void this.refresh());
      await this.load();
      if (!this.refreshedOnce) {
        this.refreshedOnce = true;
        await this.refresh();
      }
      this.starting = null;
    })();
    return this.starting;
  }

  // The main read; its rejection is kept for the panel until a state arrives.
  async load(): Promise<void> {
    try {
      this.accept(await questsGetState());
    } catch (error) {
      if (!this.current().loaded) this.value.patch({ loadError: errorText(error) });
    }
  }

  async refresh(): Promise<void> {
    try {
      this.accept(await questsRefresh());
    } catch {
      // The state stays as it was.
    }
  }

  async claim(questId: string): Promise<ClaimOutcome> {
    const before = this.current().state.essenceBalance;
    let reply: QuestState;
    try {
      reply = await questClaim(questId);
    } catch (error) {
      console.error("[QuestStore] claim failed:", error);
      return { ok: false };
    }
    this.accept(reply);
    return claimOutcome(reply, questId, before);
  }
}

export const questStore = new QuestStore();

export function useQuestSnapshot(store: QuestStore = questStore): QuestSnapshot {
  return useFeed(store.feed);
}

export function useQuestGroups(store: QuestStore = questStore): QuestGroups & { state: QuestPanelState } {
  const { state } = useQuestSnapshot(store);
  return { state, ...groupQuests(state.quests) };
}

export function useQuestCounts(store: QuestStore = questStore): { claimable: number; activeCount: number } {
  const claimable = useFeed(store.feed, (snapshot) => Number(snapshot.state.claimable) || 0);
  const activeCount = useFeed(store.feed, (snapshot) => Number(snapshot.state.activeCount) || 0);
  return { claimable, activeCount };
}
