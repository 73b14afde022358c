import { MemoryRouter, Navigate, Route, Routes } from "react-router";

import { Backdrop, HeaderRow, ProductLogo } from "../look";
import { AccountProvider } from "../services/account";
import { AppProvider } from "../services/catalog";

// Page locations live in memory: every start opens "/" and the document's
// address never changes.
export function App() {
  return (
    <AccountProvider>
      <AppProvider>
        <MemoryRouter initialEntries={["/"]}>
          <div className="app-frame">
            <Backdrop />
            <HeaderRow left={<ProductLogo />} />
            <main className="frame-main">
              <Routes>
                <Route path="/" element={null} />
                <Route path="*" element={<Navigate to="/" replace />} />
              </Routes>
            </main>
          </div>
        </MemoryRouter>
      </AppProvider>
    </AccountProvider>
  );
}
