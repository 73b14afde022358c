import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { ConfirmDialog } from "../src/components/ConfirmDialog";
import { useEscape } from "../src/components/focusTrap";
import { pageHasKeyboard, useModalLayer } from "../src/components/useModalLayer";
import { LfgDropdown } from "../src/components/LfgDropdown";
import { ErrorNotice } from "../src/components/states";
import { StyledButton } from "../src/components/StyledButton";

afterEach(cleanup);

describe("StyledButton", () => {
  it("renders classes in order, and a block without focus when it has no press handler", () => {
    const pressed = vi.fn();
    render(
      <>
        <StyledButton variant="primary" active className="wide" onClick={pressed}>
          Go
        </StyledButton>
        <StyledButton className="plain">Label</StyledButton>
      </>,
    );
    const button = screen.getByRole("button", { name: "Go" });
    expect(button.className).toBe("styled-button variant-primary active wide");
    fireEvent.click(button);
    expect(pressed).toHaveBeenCalledOnce();
    const block = screen.getByText("Label");
    expect(block.tagName).toBe("DIV");
    expect(block.className).toBe("styled-button plain");
    expect(block.tabIndex).toBe(-1);
  });
});

describe("LfgDropdown", () => {
  const options = [
    { value: { region: "eu" }, label: "Europe" },
    { value: { region: "na" }, label: "North America" },
  ];

  function Harness({ initial, disabled = false }: { initial: unknown; disabled?: boolean }) {
    const [value, setValue] = useState(initial);
    return <LfgDropdown options={options} value={value} onChange={setValue} prefix="Region:" disabled={disabled} />;
  }

  it("shows the first option for an unknown value, marks the JSON-equal one and closes on choice or outside press", () => {
    render(<Harness initial={{ region: "xx" }} />);
    const button = screen.getByRole("button", { name: /Region:/ });
    expect(button.textContent).toBe("Region: Europe▼");
    fireEvent.click(button);
    expect(button.textContent).toContain("▲");
    const menu = screen.getByRole("listbox");
    expect(menu.parentElement).toBe(document.body);
    expect(menu.style.zIndex).toBe("1000");
    fireEvent.click(screen.getByRole("option", { name: "North America" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(button.textContent).toBe("Region: North America▼");
    fireEvent.click(button);
    expect(screen.getByRole("option", { name: "North America" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("does not open while disabled", () => {
    render(<Harness initial={{ region: "eu" }} disabled />);
    fireEvent.click(screen.getByRole("button", { name: /Region:/ }));
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("ConfirmDialog", () => {
  const handlers = () => ({ onConfirm: vi.fn(), onCancel: vi.fn(), onDismiss: vi.fn() });

  it("renders nothing closed; open it focuses cancel and keeps Tab inside", () => {
    const h = handlers();
    const { rerender } = render(
      <>
        <button>outside</button>
        <ConfirmDialog open={false} message="Delete?" {...h} />
      </>,
    );
    expect(screen.queryByRole("alertdialog")).toBeNull();
    const outside = screen.getByRole("button", { name: "outside" });
    outside.focus();
    rerender(
      <>
        <button>outside</button>
        <ConfirmDialog open message="Delete 3 clips?" variant="danger" {...h} />
      </>,
    );
    const dialog = screen.getByRole("alertdialog", { name: "Confirm" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(screen.getByRole("alertdialog", { description: "Delete 3 clips?" })).toBe(dialog);
    const [cancel, confirm] = screen.getAllByRole("button").filter((b) => dialog.contains(b));
    expect(cancel.textContent).toBe("Cancel");
    expect(confirm.className).toContain("variant-danger");
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    fireEvent.keyDown(confirm, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
    rerender(
      <>
        <button>outside</button>
        <ConfirmDialog open={false} message="Delete?" {...h} />
      </>,
    );
    expect(document.activeElement).toBe(outside);
  });

  it("sends Escape and backdrop presses to the dismiss handler, and buttons to their own", () => {
    const h = handlers();
    render(<ConfirmDialog open message="Sure?" {...h} />);
    fireEvent.keyDown(document, { key: "Escape" });
    const dialog = screen.getByRole("alertdialog");
    fireEvent.mouseDown(dialog);
    fireEvent.mouseDown(screen.getByText("Sure?"));
    fireEvent.mouseDown(dialog.parentElement!);
    expect(h.onDismiss).toHaveBeenCalledTimes(2);
    expect(h.onCancel).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    expect(h.onCancel).toHaveBeenCalledOnce();
    expect(h.onConfirm).toHaveBeenCalledOnce();
  });

  it("cancels on Escape without a dismiss handler", () => {
    const onCancel = vi.fn();
    render(<ConfirmDialog open onConfirm={() => {}} onCancel={onCancel} />);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onCancel).toHaveBeenCalledOnce();
  });

  it("keeps the body modal until both of two dialogs have closed", () => {
    const noop = () => {};
    const both = (a: boolean, b: boolean) => (
      <>
        <ConfirmDialog open={a} onConfirm={noop} onCancel={noop} />
        <ConfirmDialog open={b} onConfirm={noop} onCancel={noop} />
      </>
    );
    const { rerender, unmount } = render(both(true, true));
    expect(document.body.classList.contains("modal-open")).toBe(true);
    rerender(both(false, true));
    expect(document.body.classList.contains("modal-open")).toBe(true);
    unmount();
    expect(document.body.classList.contains("modal-open")).toBe(false);
  });
});

describe("the keyboard and the open layers", () => {
  function Overlay({ onEscape }: { onEscape: () => void }) {
    const isTop = useModalLayer(true, "overlay");
    useEscape(true, onEscape, isTop);
    return null;
  }
  function Page({ onEscape }: { onEscape: () => void }) {
    useEscape(true, onEscape);
    return null;
  }

  it("gives Escape to the innermost layer only, and the page's keys back when the last closes", () => {
    const page = vi.fn();
    const overlay = vi.fn();
    const inner = vi.fn();
    const view = (dialog: boolean) => (
      <>
        <Page onEscape={page} />
        <Overlay onEscape={overlay} />
        {dialog && <ConfirmDialog open onConfirm={() => {}} onCancel={inner} />}
      </>
    );
    const { rerender, unmount } = render(view(true));
    expect(pageHasKeyboard()).toBe(false);
    fireEvent.keyDown(document, { key: "Escape" });
    expect([inner.mock.calls.length, overlay.mock.calls.length, page.mock.calls.length]).toEqual([1, 0, 0]);
    rerender(view(false));
    // An overlay holds the keys without hiding the advertising layers.
    expect(document.body.classList.contains("modal-open")).toBe(false);
    fireEvent.keyDown(document, { key: "Escape" });
    expect([inner.mock.calls.length, overlay.mock.calls.length, page.mock.calls.length]).toEqual([1, 1, 0]);
    unmount();
    render(<Page onEscape={page} />);
    expect(pageHasKeyboard()).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(page).toHaveBeenCalledOnce();
  });
});

describe("ErrorNotice", () => {
  it("shows the rejection text in place with Retry", () => {
    const retry = vi.fn();
    render(<ErrorNotice error="HTTP 500: down" onRetry={retry} />);
    expect(screen.getByRole("alert").textContent).toContain("HTTP 500: down");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(retry).toHaveBeenCalledOnce();
  });
});
