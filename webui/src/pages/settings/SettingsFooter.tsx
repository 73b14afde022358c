// Under the content panel: the product links, the version, the update
// control and the community button on the left, the unsaved-changes mark
// under them, and Close and Save on the right.
import { MessageCircleMore } from "lucide-react";
import { Fragment, useState, type ReactNode } from "react";

import { StyledButton } from "../../components";
import { appVersion } from "../../services/shellWindow";
import { useStandingEffect } from "../../services/useStandingEffect";
import { openCommunity, openSitePage } from "./links";
import { UpdateButton } from "./UpdateButton";

function useAppVersion(): string {
  const [version, setVersion] = useState("");
  useStandingEffect((run) => {
    appVersion().then(
      run.keep((text: unknown) => {
        if (typeof text === "string") setVersion(text);
      }),
      () => {},
    );
  }, []);
  return version;
}

export function SettingsFooter({
  dirty,
  saving,
  onClose,
  onSave,
}: {
  dirty: boolean;
  saving: boolean;
  onClose: () => void;
  onSave: () => void;
}) {
  const version = useAppVersion();
  const items: ReactNode[] = [
    <button key="privacy" type="button" className="settings-footer__link" onClick={() => openSitePage("/privacy-policy")}>
      Privacy
    </button>,
    <button key="faq" type="button" className="settings-footer__link" onClick={() => openSitePage("/faq")}>
      FAQ
    </button>,
    version ? (
      <span key="version" className="settings-footer__version">
        v{version}
      </span>
    ) : null,
    <UpdateButton key="update" />,
    <button key="discord" type="button" className="settings-footer__link settings-footer__discord" title="Join our Discord"
      aria-label="Join our Discord" onClick={openCommunity}>
      <MessageCircleMore aria-hidden="true" />
    </button>,
  ].filter(Boolean);

  return (
    <footer className="settings-footer">
      <div className="settings-footer__left">
        <div className="settings-footer__links">
          {items.map((item, index) => (
            <Fragment key={index}>
              {index > 0 && (
                <span className="settings-footer__separator" aria-hidden="true">
                  |
                </span>
              )}
              {item}
            </Fragment>
          ))}
        </div>
        {dirty && <span className="settings-footer__unsaved">Unsaved changes</span>}
      </div>
      <div className="settings-footer__right">
        <StyledButton variant="secondary" className="settings-footer__close" onClick={onClose}>
          Close
        </StyledButton>
        <StyledButton variant="primary" className="settings-footer__save" disabled={!dirty || saving} onClick={onSave}>
          {saving ? "Saving..." : "Save"}
        </StyledButton>
      </div>
    </footer>
  );
}
