// The page control under the match grid: previous and next, the page
// buttons of `pageButtons`, and a box to jump to a page by number.
import { useState, type FormEvent } from "react";

import { join } from "../../look";
import { pageButtons } from "./pageWindow";

export function PageNavigator({ current, pages, onPage }: {
  current: number;
  pages: number | null | undefined;
  onPage: (page: number) => void;
}) {
  const [typed, setTyped] = useState("");
  if (!pages) return null;
  const go = (event: FormEvent) => {
    event.preventDefault();
    const text = typed.trim();
    if (!/^\d+$/.test(text)) return;
    const page = Number(text);
    if (page < 1 || page > pages) return;
    setTyped("");
    onPage(page);
  };
  return (
    <nav className="page-navigator" aria-label="Pages">
      <button type="button" className="page-navigator__step" title="Previous page" disabled={current <= 1}
        onClick={() => onPage(current - 1)}>
        « Prev
      </button>
      {pageButtons(current, pages).map((button, index) =>
        button === "gap" ? (
          <span key={`gap-${index}`} className="page-navigator__gap">
            ...
          </span>
        ) : (
          <button
            key={button}
            type="button"
            className={join("page-navigator__page", button === current && "is-current")}
            aria-current={button === current ? "page" : undefined}
            onClick={() => onPage(button)}
          >
            {button}
          </button>
        ),
      )}
      <button type="button" className="page-navigator__step" title="Next page" disabled={current >= pages}
        onClick={() => onPage(current + 1)}>
        Next »
      </button>
      <form className="page-navigator__jump" onSubmit={go}>
        <label>
          Go to:{" "}
          <input
            className="page-navigator__input"
            inputMode="numeric"
            placeholder="Page"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
        </label>
        <button type="submit" className="page-navigator__go">
          Go
        </button>
      </form>
    </nav>
  );
}
