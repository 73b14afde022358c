// The claim's piece of theatre, one claim at a time: the lock over the
// panel opens, shards fly into the balance, which counts up, with two cues.
// Rows being claimed show their frozen copies until the claim ends.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

import { currentUiScale } from "../../services/scale";
import type { Quest } from "../../services/types";
import { BalanceCounter } from "./balanceCounter";
import { makeShardElement } from "./EssenceIcon";
import { isTiered } from "./questMath";
import { prefersReducedMotion, questSfx, type QuestSfx } from "./questSfx";
import { questStore, type QuestStore } from "./questStore";
import { flyShards, type Flight } from "./shardFlight";

export type ClaimPhase = "mounted" | "reveal" | "lifting" | "open" | "flying" | "settling" | "drop";

export const ENTRY_MS = 650;
export const LOCK_MS = 370;
export const OPEN_HOLD_MS = 380;
export const SETTLE_MS = 220;
const DROP_FINISH_MS = 300;
const NO_FLIGHT_SETTLE_MS = 280;

export interface ClaimEffect {
  questId: string;
  quest: Quest;
  amount: number;
  phase: ClaimPhase;
}

export interface ClaimRefs {
  pupil: RefObject<HTMLElement | null>;
  balance: RefObject<HTMLElement | null>;
  layer: RefObject<HTMLElement | null>;
}

interface Running {
  token: number;
  timers: Array<ReturnType<typeof setTimeout>>;
  frame: number | null;
  flight: Flight | null;
  counter: BalanceCounter | null;
  done: boolean;
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : null);


export function useClaim(
  refs: ClaimRefs,
  store: QuestStore = questStore,
  sfx: QuestSfx = questSfx,
  reducedMotion: () => boolean = prefersReducedMotion,
) {
  const [effect, setEffect] = useState<ClaimEffect | null>(null);
  const [claiming, setClaiming] = useState<Record<string, Quest>>({});
  const [displayBalance, setDisplayBalance] = useState<number | null | undefined>(undefined);
  const running = useRef<Running | null>(null);
  const tokens = useRef(0);

  const finish = useCallback((claim: Running | null) => {
    if (!claim || claim.done) return;
    claim.done = true;
    for (const timer of claim.timers) clearTimeout(timer);
    if (claim.frame !== null) cancelAnimationFrame(claim.frame);
    // Cancelling a flight credits what is still in the air.
    claim.flight?.cancel();
    claim.counter?.stop();
    if (running.current === claim) running.current = null;
    setEffect(null);
    setClaiming({});
    setDisplayBalance(undefined);
  }, []);

  useEffect(() => () => finish(running.current), [finish]);

  const begin = useCallback(
    (quest: Quest) => {
      finish(running.current);
      if (reducedMotion()) {
        void store.claim(quest.questId);
        return;
      }
      const before = store.current().state.essenceBalance;
      const expected = num(isTiered(quest) ? quest.claimableEssence : quest.essence) ?? 0;
      void sfx.prepare().catch(() => {});
      const claim: Running = { token: ++tokens.current, timers: [], frame: null, flight: null, counter: null, done: false };
      running.current = claim;
      const later = (ms: number, fn: () => void) => {
        claim.timers.push(setTimeout(() => !claim.done && fn(), ms));
      };
      const phase = (next: ClaimPhase, amount?: number) =>
        setEffect((current) => (current && !claim.done ? { ...current, phase: next, amount: amount ?? current.amount } : current));

      setClaiming({ [quest.questId]: quest });
      setEffect({ questId: quest.questId, quest, amount: expected, phase: "mounted" });
      setDisplayBalance(before);
      claim.frame = requestAnimationFrame(() => {
        claim.frame = null;
        if (!claim.done) phase("reveal");
      });
      later(ENTRY_MS, () => phase("lifting"));

      const settle = () => {
        phase("settling");
        later(SETTLE_MS, () => finish(claim));
      };
      const wait = new Promise((resolve) => setTimeout(resolve, ENTRY_MS + LOCK_MS));
      void Promise.all([store.claim(quest.questId), wait]).then(([outcome]) => {
        if (claim.done) return;
        if (!outcome.ok) {
          phase("drop");
          later(DROP_FINISH_MS, () => finish(claim));
          return;
        }
        const amount = outcome.credited ?? expected;
        phase("open", amount);
        sfx.play("pop", 0.97 + Math.random() * 0.06);
        later(OPEN_HOLD_MS, () => {
          const pupil = refs.pupil.current;
          const balance = refs.balance.current;
          const layer = refs.layer.current;
          const start = num(before);
          if (!pupil || !balance || !layer || start === null || !(amount > 0)) {
            later(NO_FLIGHT_SETTLE_MS, settle);
            return;
          }
          phase("flying");
          claim.counter = new BalanceCounter(() => refs.balance.current, start, false);
          claim.flight = flyShards({
            amount,
            from: pupil,
            to: balance,
            layer,
            scale: currentUiScale(),
            reducedMotion: false,
            makeShard: makeShardElement,
            onFirstLanding: () => sfx.play("jingle"),
            onShare: (share) => claim.counter?.add(share),
            onEnd: () => {
              claim.flight = null;
              if (!claim.done) settle();
            },
          });
        });
      });
    },
    [finish, refs, store, sfx, reducedMotion],
  );

  return { effect, claiming, displayBalance, begin };
}
