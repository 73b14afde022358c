// Sign-in runs in the system browser. While it opens the button is locked
// for 3000 ms; when the browser does not open, the link can be copied.
import { useEffect, useRef, useState } from "react";

import { useAccount } from "../services/account";
import { SITE_ORIGIN } from "../services/hosts";
import "./steamSignIn.css";

export const OPENING_MS = 3000;

export function SteamSignInButton() {
  const { loginWithSteam } = useAccount();
  const [opening, setOpening] = useState(false);
  const [link, setLink] = useState("");
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  const signIn = () => {
    setOpening(true);
    setCopied(false);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpening(false), OPENING_MS);
    void loginWithSteam().then((answer) => {
      if (alive.current && typeof answer === "string" && answer !== "") setLink(answer);
    });
  };

  // The write starts inside the click: the engine refuses clipboard writes
  // outside a user gesture. A refused write leaves the label as it was.
  const copy = () => {
    let write: Promise<void>;
    try {
      write = navigator.clipboard.writeText(link);
    } catch {
      return;
    }
    write.then(
      () => {
        if (alive.current) setCopied(true);
      },
      () => {},
    );
  };

  return (
    <div className="steam-sign-in">
      <button type="button" className="steam-sign-in__button styled-button" disabled={opening} onClick={signIn}>
        <img className="steam-sign-in__logo" src={`${SITE_ORIGIN}/images/steam-logo-white.png`} alt="Steam" />
        {opening ? "Opening Browser..." : "Sign In"}
      </button>
      {link && (
        <div className="steam-sign-in__fallback" title={link}>
          Browser didn’t open?{" "}
          <button type="button" className="steam-sign-in__copy" onClick={copy}>
            {copied ? "Link copied. Paste it in your browser" : "Copy login link"}
          </button>
        </div>
      )}
    </div>
  );
}
