// The left column of the four-in-a-row page: the player's name and token,
// creating and joining games and the ranked queue while no game is held;
// the lobby, the players, swaps and leaving while one is.
import { Copy } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";

import archmotherTokenUrl from "../../assets/archmotherToken.svg";
import hiddenKingTokenUrl from "../../assets/hiddenKingToken.svg";
import { HeroSelect } from "../../components/HeroSelect";
import { StyledButton } from "../../components";
import { useHeroesById } from "../../services/catalog";
import { useLive } from "../../services/live";
import { c4Store, DISPLAY_NAME_MAX, useC4, type C4Snapshot, type C4Store } from "../../services/stores/c4";
import { serviceMember, serviceNumber, serviceText } from "../../services/stores/serviceText";
import { useSocketTrouble } from "../../services/stores/socketLink";
import { CollapseButton, useCollapse } from "../../components/ControlPage";
import { isFreeToPlay, relativeTime, remainingTime, useMinuteClock } from "./c4Text";
import "./c4LinkTrouble.css";

export const JOIN_CODE_LENGTH = 6;
export const GAME_LIMIT_TIP = "Complete or abandon an active game first";
const COPIED_MS = 2000;

// Lower case is shown and sent in upper case; a seventh character is refused.
export function joinCodeInput(text: string): string {
  return text.toUpperCase().slice(0, JOIN_CODE_LENGTH);
}

function TokenPicker({ store, selectedHeroId }: { store: C4Store; selectedHeroId: number }) {
  const heroesById = useHeroesById();
  const choose = useCallback((value: string) => store.updateHero(value), [store]);
  return (
    <HeroSelect
      className="c4-token-select"
      heroes={heroesById}
      selectedHeroId={selectedHeroId}
      onChange={choose}
      allowEmpty={false}
      customLabel=""
      searchable
      smartPositioning
    />
  );
}

function Segmented<V extends string | number | boolean>({ label, options, value, onChange }: {
  label: string;
  options: { value: V; label: string }[];
  value: V;
  onChange: (value: V) => void;
}) {
  return (
    <div className="c4-segmented" role="group" aria-label={label}>
      {options.map((option) => (
        <StyledButton
          key={String(option.value)}
          active={option.value === value}
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </StyledButton>
      ))}
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="c4-field">
      <span className="c4-field__label">{label}</span>
      {children}
    </div>
  );
}

export const BOARD_SERVICE = "4 in a Row service";
export const PLAY_DISABLED_TEXT = "Play is off until it is back.";

// While the socket is down nothing can be played: the panel says why, in
// the words of the connection's own state.
function LinkStatus({ state }: { state: C4Snapshot }) {
  const trouble = useSocketTrouble(BOARD_SERVICE, state.connectionStatus, state);
  if (state.connectionStatus === "connected") return null;
  return (
    <p className={trouble ? "c4-status c4-link-trouble" : "c4-status"} role="status">
      {trouble ? `${trouble} ${PLAY_DISABLED_TEXT}` : "Connecting…"}
    </p>
  );
}

function NoGame({ state, store }: { state: C4Snapshot; store: C4Store }) {
  const [code, setCode] = useState("");
  const signedIn = Boolean(state.accountId);
  // Signed in, the name is the Steam name; without one known (the backend
  // could not be reached), the display name stands in, as it does for play.
  const steamNamed = signedIn && Boolean(state.steamName);
  const offline = state.connectionStatus !== "connected";
  const limited = !state.canStartNewGame;
  const blocked = limited || offline;
  const blockedTip = offline ? PLAY_DISABLED_TEXT : limited ? GAME_LIMIT_TIP : undefined;
  const join = () => {
    if (blocked) return;
    store.joinGame(code);
    setCode("");
  };
  return (
    <>
      <LinkStatus state={state} />
      <Field label="Display Name">
        <input
          className="text-field"
          type="text"
          aria-label="Display Name"
          maxLength={DISPLAY_NAME_MAX}
          value={steamNamed ? (state.steamName ?? "") : state.displayName}
          readOnly={steamNamed}
          onChange={(event) => {
            if (!steamNamed) store.setDisplayName(event.target.value);
          }}
        />
      </Field>
      <Field label="Token">
        <TokenPicker store={store} selectedHeroId={state.selectedHeroId} />
      </Field>
      <Field label="Play As">
        <Segmented
          label="Play As"
          value={state.playAs}
          onChange={(value) => store.setPlayAs(value)}
          options={[
            { value: 1 as const, label: "Player 1 (First)" },
            { value: 2 as const, label: "Player 2 (Second)" },
          ]}
        />
      </Field>
      <Field label="Mode">
        <Segmented
          label="Mode"
          value={state.persistent}
          onChange={(value) => store.setPersistent(value)}
          options={[
            { value: false, label: "Live" },
            { value: true, label: "Async" },
          ]}
        />
      </Field>
      {state.persistent && <p className="c4-hint">Take turns when you're free (dead, between matches)</p>}
      <div className="c4-join">
        <input
          className="text-field c4-join__code"
          type="text"
          placeholder="Code"
          aria-label="Game code"
          maxLength={JOIN_CODE_LENGTH}
          value={code}
          disabled={blocked}
          onChange={(event) => setCode(joinCodeInput(event.target.value))}
          onKeyDown={(event) => {
            if (event.key === "Enter") join();
          }}
        />
        <span title={blockedTip}>
          <StyledButton disabled={blocked} title={blockedTip} onClick={join}>
            Join
          </StyledButton>
        </span>
        <span title={blockedTip}>
          <StyledButton
            variant="primary"
            disabled={blocked}
            title={blockedTip}
            onClick={() => store.createGame(state.persistent)}
          >
            Create
          </StyledButton>
        </span>
      </div>
      <div className="c4-divider">
        <span>Ranked</span>
      </div>
      {!signedIn ? (
        <p className="c4-hint">Sign in with Steam to play Ranked</p>
      ) : state.isInRankedQueue ? (
        <div className="c4-queue">
          <span className="c4-queue__text">
            Searching...
            {serviceText(state.queuePosition) !== null && ` (#${serviceText(state.queuePosition)})`}
          </span>
          <StyledButton onClick={() => store.cancelQueue()}>Cancel</StyledButton>
        </div>
      ) : (
        <StyledButton
          variant="primary"
          className="c4-ranked-button"
          disabled={offline}
          title={offline ? PLAY_DISABLED_TEXT : undefined}
          onClick={() => store.queueRanked()}
        >
          Find Ranked Match
        </StyledButton>
      )}
    </>
  );
}

function RankedResult({ state, store }: { state: C4Snapshot; store: C4Store }) {
  const result = state.rankedGameResult;
  if (!result) return null;
  const change = serviceNumber(result.yourRatingChange) ?? 0;
  const title = result.winner === 0 ? "Draw!" : change > 0 ? "Victory!" : "Defeat";
  return (
    <div className="c4-ranked-result" role="status">
      <h3 className="c4-ranked-result__title">{title}</h3>
      <span className={change >= 0 ? "c4-rating-change is-positive" : "c4-rating-change is-negative"}>
        {change >= 0 ? `+${change}` : String(change)}
      </span>
      <span className="c4-ranked-result__rating">New Rating: {serviceText(result.yourNewRating, "—")}</span>
      <StyledButton onClick={() => store.clearRankedResult()}>Dismiss</StyledButton>
    </div>
  );
}

function PlayerRow({ state, player }: { state: C4Snapshot; player: 1 | 2 }) {
  const side = player === 1 ? state.gameState?.player1 : state.gameState?.player2;
  const name = serviceText(serviceMember(side, "displayName"), "Waiting...");
  const rating = player === 1 ? state.player1Rating : state.player2Rating;
  const ratingText = state.isRankedGame ? serviceText(rating) : null;
  const classes = ["c4-player", state.playerTurn === player ? "is-turn" : ""].filter(Boolean).join(" ");
  return (
    <div className={classes} data-player={player}>
      <img className="c4-player__token" src={player === 1 ? hiddenKingTokenUrl : archmotherTokenUrl} alt="" />
      <span className="c4-player__name">
        {name}
        {state.myPlayerNumber === player && " (You)"}
      </span>
      {ratingText !== null && <span className="c4-player__rating">{ratingText}</span>}
    </div>
  );
}

function LobbyCode({ code }: { code: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  // The write starts inside the click: the engine refuses clipboard writes
  // outside a user gesture.
  const copy = () => {
    let write: Promise<void>;
    try {
      write = navigator.clipboard.writeText(code);
    } catch (error) {
      console.error("Failed to copy link: ", error);
      return;
    }
    write.then(
      () => {
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      (error) => console.error("Failed to copy link: ", error),
    );
  };
  return (
    <Field label={copied ? "Lobby Code Copied" : "Lobby Code"}>
      <div className="c4-lobby-code">
        <span className="c4-lobby-code__code">{code}</span>
        <button type="button" className="icon-button" title="Copy Lobby Code" aria-label="Copy Lobby Code" onClick={copy}>
          <Copy aria-hidden="true" />
        </button>
      </div>
    </Field>
  );
}

function InGame({ state, store }: { state: C4Snapshot; store: C4Store }) {
  const live = useLive();
  const free = isFreeToPlay(live.snapshot);
  const timed = (state.isPersistentGame && state.lastMoveTimestamp !== null) || (state.isRankedGame && state.expiresAt !== null);
  const now = useMinuteClock(timed);
  const code = state.gameCode ?? "";
  let swapLabel = "Request Swap";
  if (state.mySwapRequested) swapLabel = "✓ Swap Requested";
  else if (state.opponentSwapRequested) swapLabel = "Confirm Swap";
  const offline = state.connectionStatus !== "connected";
  return (
    <>
      <LinkStatus state={state} />
      <RankedResult state={state} store={store} />
      {state.isMyTurn && free && state.isPersistentGame && !state.isWaiting && (
        <p className="c4-your-turn" role="status">
          It's your turn!
        </p>
      )}
      {state.isPersistentGame && state.lastMoveTimestamp !== null && (
        <p className="c4-time">Last move: {relativeTime(state.lastMoveTimestamp, now)}</p>
      )}
      {state.isRankedGame && state.expiresAt !== null && (
        <p className="c4-time">Time remaining: {remainingTime(state.expiresAt, now)}</p>
      )}
      <div className="c4-players">
        <PlayerRow state={state} player={1} />
        <PlayerRow state={state} player={2} />
      </div>
      <Field label="Your Token">
        <TokenPicker store={store} selectedHeroId={state.selectedHeroId} />
      </Field>
      <LobbyCode code={code} />
      {!state.isWaiting && !state.isRankedGame && (
        <div className="c4-swap">
          <StyledButton
            active={state.mySwapRequested}
            disabled={offline}
            title={offline ? PLAY_DISABLED_TEXT : undefined}
            onClick={() => store.requestSwap()}
          >
            {swapLabel}
          </StyledButton>
          {state.opponentSwapRequested && !state.mySwapRequested && (
            <span className="c4-hint">Opponent requested swap!</span>
          )}
        </div>
      )}
      <StyledButton variant="danger" className="c4-leave" onClick={() => store.leaveGame()}>
        {state.isRankedGame ? "Forfeit Game" : "Leave Game"}
      </StyledButton>
    </>
  );
}

export function C4ControlPanel({ store = c4Store }: { store?: C4Store }) {
  const state = useC4(store);
  const collapse = useCollapse();
  const inGame = Boolean(state.gameCode);
  const title = inGame ? `${state.isRankedGame ? "Ranked" : "Lobby"} (${state.gameCode})` : "4 in a Row";
  return (
    <section className={["panel", "control-panel", "c4-control", "c4-control-panel", collapse.classes].filter(Boolean).join(" ")}>
      <header className="panel__header control-panel__header" onClick={collapse.toggle}>
        <h2 className="panel__title">{title}</h2>
        <div className="control-panel__header-tools">
          {inGame && state.isRankedGame && <span className="c4-badge c4-badge--ranked">RANKED</span>}
          {inGame && !state.isRankedGame && state.isPersistentGame && <span className="c4-badge">ASYNC</span>}
          <CollapseButton collapse={collapse} label="controls" />
        </div>
      </header>
      <div className="panel__content control-panel__content">
        {inGame ? <InGame state={state} store={store} /> : <NoGame state={state} store={store} />}
      </div>
    </section>
  );
}
