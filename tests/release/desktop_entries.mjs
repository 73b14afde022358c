// The desktop entries the program writes in a home of the root: its link
// handler's and its autostart entry, each as text, or null while there is
// none.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";

const IDENTIFIER = "com.quillmarsh.rarivuzaz";
const textOf = (file) => (existsSync(file) ? readFileSync(file, "utf8") : null);

export const desktopEntries = (home) => ({
  scheme: () => textOf(path.join(home, ".local", "share", "applications", `${IDENTIFIER}-quillmarsh-desktop.desktop`)),
  autostart: () => textOf(path.join(home, ".config", "autostart", `${IDENTIFIER}.desktop`)),
});
