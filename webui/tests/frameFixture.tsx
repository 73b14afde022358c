// The companion frame as the root mounts it, at "/", over whatever shell
// the test installed.
import { render } from "@testing-library/react";
import { MemoryRouter } from "react-router";

import { CompanionFrame } from "../src/frame/CompanionFrame";
import { ToastProvider } from "../src/services/notices/toast";

export function renderCompanionFrame() {
  return render(
    <ToastProvider>
      <MemoryRouter initialEntries={["/"]}>
        <CompanionFrame />
      </MemoryRouter>
    </ToastProvider>,
  );
}
