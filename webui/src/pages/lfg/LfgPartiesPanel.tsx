// The middle column of the party finder: the published parties with paging
// and the apply flow (Find), or the applications to the hosted party
// (Create). What the player sent that could not reach the service stays
// above them with a way to send it again; a list kept from before the
// connection was lost says so, and its buttons that need the service wait
// for it.
import { CircleAlert, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";

import { ConfirmDialog, EmptyState, StyledButton } from "../../components";
import { Panel } from "../../look";
import { lfgStore, useLfg, type LfgStore, type UnsentMessage } from "../../services/stores/lfg";
import { serviceText } from "../../services/stores/serviceText";
import { useSocketTrouble } from "../../services/stores/socketLink";
import type { LfgParty } from "../../services/types/lfg";
import { ApplyDialog } from "./ApplyDialog";
import { LfgApplicationCard } from "./LfgApplicationCard";
import type { LfgMode } from "./LfgControlPanel";
import { LfgPartyCard } from "./LfgPartyCard";
import { hasPartyId, PAGE_SIZE, partyKey } from "./lfgText";

export const REFRESH_MS = 30000;
export const PARTY_SERVICE = "party service";

export const pageCount = (total: number) => Math.ceil(Math.max(0, total) / PAGE_SIZE);

function RefreshButton({ title, onClick, disabled = false }: { title: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button type="button" className="icon-button" title={title} aria-label={title} disabled={disabled} onClick={onClick}>
      <RefreshCw aria-hidden="true" />
    </button>
  );
}

function LinkTrouble({ text }: { text: string }) {
  return (
    <div className="state state--error lfg-link-trouble" role="alert">
      <CircleAlert aria-hidden="true" />
      <span className="state__text">{text}</span>
    </div>
  );
}

export const STALE_TEXT =
  "Not up to date: the party service cannot be reached, so these are the parties as it last listed them. Applying waits until it is back.";
export const OFFLINE_TITLE = "The party service cannot be reached";

// Each message of the player's that was not sent: what it was, why, and
// the buttons to send it again (once the service is there) or to drop it.
function UnsentMessages({ store, unsent, connected }: { store: LfgStore; unsent: UnsentMessage[]; connected: boolean }) {
  if (unsent.length === 0) return null;
  return (
    <ul className="lfg-unsent" aria-label="Not sent">
      {unsent.map((message) => (
        <li key={message.key} className="lfg-unsent__item" role="alert">
          <CircleAlert aria-hidden="true" />
          <span className="lfg-unsent__text">{message.what}: not sent. The party service cannot be reached.</span>
          <StyledButton
            variant="primary"
            disabled={!connected}
            title={connected ? "Send it again" : OFFLINE_TITLE}
            onClick={() => void store.resendUnsent(message.key)}
          >
            Retry
          </StyledButton>
          <StyledButton onClick={() => store.forgetUnsent(message.key)}>Dismiss</StyledButton>
        </li>
      ))}
    </ul>
  );
}

// The apply flow: a hosted or joined party is left first (after asking),
// three chosen heroes apply at once, fewer open the dialog.
function useApplyFlow(store: LfgStore) {
  const lfg = useLfg(store);
  const [confirming, setConfirming] = useState<LfgParty | null>(null);
  const [dialogFor, setDialogFor] = useState<LfgParty | null>(null);

  const owner = (party: LfgParty) => serviceText(party.ownerName);
  const proceed = (party: LfgParty) => {
    const heroes = store.current().applicantHeroes;
    if (heroes.length >= 3) void store.applyToParty(party.partyId, heroes, owner(party));
    else setDialogFor(party);
  };

  const start = (party: LfgParty) => {
    if (lfg.myParty || lfg.joinedParty) setConfirming(party);
    else proceed(party);
  };

  const confirm = () => {
    const party = confirming;
    setConfirming(null);
    if (!party) return;
    const hosted = store.current().myParty;
    if (hosted) void store.closeParty(hosted.partyId);
    store.setJoinedParty(null);
    proceed(party);
  };

  const layers = (
    <>
      <ConfirmDialog
        open={confirming !== null}
        variant="danger"
        title="Leave Current Party"
        message="You're already in a party. Applying to a new one will remove you from your current party. Continue?"
        confirmLabel="Leave & Apply"
        cancelLabel="Cancel"
        onConfirm={confirm}
        onCancel={() => setConfirming(null)}
      />
      {dialogFor && (
        <ApplyDialog
          party={dialogFor}
          onSend={(heroes) => store.applyToParty(dialogFor.partyId, heroes, owner(dialogFor))}
          onClose={() => setDialogFor(null)}
        />
      )}
    </>
  );
  return { start, layers };
}

function FindContent({ store }: { store: LfgStore }) {
  const lfg = useLfg(store);
  const { start, layers } = useApplyFlow(store);
  const page = lfg.currentPage;
  const pages = pageCount(lfg.totalPartyCount);

  // The page in view is fetched again every 30 s while browsing.
  useEffect(() => {
    const timer = setInterval(() => store.fetchParties(store.current().currentPage), REFRESH_MS);
    return () => clearInterval(timer);
  }, [store, page]);

  const code = serviceText(lfg.acceptedPartyCode);
  const connected = lfg.connectionStatus === "connected";
  const trouble = useSocketTrouble(PARTY_SERVICE, lfg.connectionStatus, lfg);
  let content;
  if (lfg.parties.length === 0 && !connected)
    content = trouble ? <LinkTrouble text={trouble} /> : <EmptyState title="Connecting to the party service…" />;
  else if (lfg.parties.length === 0)
    content = <EmptyState title="No parties match your filters.">Try adjusting filters or create your own party.</EmptyState>;
  else
    content = (
      <>
        {!connected && (
          <div className="lfg-stale" role="status">
            <CircleAlert aria-hidden="true" />
            <span>
              {STALE_TEXT}
              {trouble ? ` ${trouble}` : ""}
            </span>
          </div>
        )}
        <div className={connected ? "lfg-cards" : "lfg-cards lfg-cards--stale"}>
          {lfg.parties.map((party, index) => (
            <LfgPartyCard
              key={hasPartyId(party) ? partyKey(party.partyId) : `party-${index}`}
              party={party}
              application={hasPartyId(party) ? lfg.myApplications[partyKey(party.partyId)] : undefined}
              onApply={start}
              offline={!connected}
            />
          ))}
        </div>
      </>
    );

  return (
    <Panel
      className="lfg-parties"
      contentClassName="lfg-parties__content"
      title={
        <>
          Available Parties
          {lfg.parties.length > 0 && <span className="lfg-parties__count"> ({lfg.parties.length})</span>}
        </>
      }
      actions={<RefreshButton title={connected ? "Refresh parties" : OFFLINE_TITLE} disabled={!connected} onClick={() => store.fetchParties(page)} />}
    >
      <UnsentMessages store={store} unsent={lfg.unsent} connected={connected} />
      {code !== null && (
        <div className="lfg-accepted-banner" role="status">
          <span>You've been accepted! Use this code to join the party:</span>
          <span className="lfg-accepted-banner__code">{code}</span>
          <StyledButton onClick={() => store.clearAcceptedPartyCode()}>Dismiss</StyledButton>
        </div>
      )}
      {content}
      {pages > 1 && (
        <div className="lfg-paging">
          <StyledButton aria-label="Previous page" disabled={page <= 0 || !connected} onClick={() => store.fetchParties(page - 1)}>
            ←
          </StyledButton>
          <span className="lfg-paging__text">
            Page {page + 1} of {pages}
          </span>
          <StyledButton aria-label="Next page" disabled={page >= pages - 1 || !connected} onClick={() => store.fetchParties(page + 1)}>
            →
          </StyledButton>
        </div>
      )}
      {layers}
    </Panel>
  );
}

function CreateContent({ store }: { store: LfgStore }) {
  const lfg = useLfg(store);
  const party = lfg.myParty;
  const partyId = hasPartyId(party) ? party!.partyId : null;
  const idKey = partyId === null ? null : partyKey(partyId);

  useEffect(() => {
    if (partyId !== null) store.getPendingApplications(partyId);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the id's key decides: a new document with the same party asks nothing
  }, [store, idKey]);

  const count = lfg.pendingApplications.length;
  const trouble = useSocketTrouble(PARTY_SERVICE, lfg.connectionStatus, lfg);
  let content;
  if (!party) content = <EmptyState title="Create a party to start receiving applications." />;
  else if (count === 0)
    content = <EmptyState title="No pending applications yet.">Players will appear here when they apply to join.</EmptyState>;
  else
    content = (
      <div className="lfg-cards">
        {lfg.pendingApplications.map((application, index) => (
          <LfgApplicationCard
            key={serviceText(application.applicationId) ?? `application-${index}`}
            application={application}
            onAccept={() => void store.acceptApplication(application.applicationId, serviceText(application.applicantName))}
            onReject={() => void store.rejectApplication(application.applicationId, serviceText(application.applicantName))}
          />
        ))}
      </div>
    );

  return (
    <Panel
      className="lfg-parties"
      contentClassName="lfg-parties__content"
      title={
        party ? (
          <>
            Pending Applications
            {count > 0 && <span className="lfg-badge">{count}</span>}
          </>
        ) : (
          "Party Not Created"
        )
      }
      actions={
        party ? (
          <RefreshButton
            title="Refresh applications"
            onClick={() => {
              if (partyId !== null) store.getPendingApplications(partyId);
            }}
          />
        ) : undefined
      }
    >
      <UnsentMessages store={store} unsent={lfg.unsent} connected={lfg.connectionStatus === "connected"} />
      {trouble && <LinkTrouble text={trouble} />}
      {content}
    </Panel>
  );
}

export function LfgPartiesPanel({ mode, store = lfgStore }: { mode: LfgMode; store?: LfgStore }) {
  return mode === "create" ? <CreateContent store={store} /> : <FindContent store={store} />;
}
