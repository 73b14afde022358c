// The import zones of eslint.config.js, run on one import line placed in a
// file of each folder: what the layers allow passes, what they refuse is
// reported with the zone's message.
import { ESLint } from "eslint";
import path from "node:path";
import { describe, expect, it } from "vitest";

const webui = path.resolve(import.meta.dirname, "..");
const eslint = new ESLint({ cwd: webui });

async function zoneMessages(file: string, from: string): Promise<string[]> {
  const [result] = await eslint.lintText(`import { x } from "${from}";\nexport const y = x;\n`, {
    filePath: path.join(webui, file),
  });
  return result.messages.filter((m) => m.ruleId === "no-restricted-imports").map((m) => m.message);
}

describe("import zones", () => {
  it.each([
    ["src/pages/home/HomePage.tsx", "../../components/Panel"],
    ["src/pages/home/HomePage.tsx", "../../services/commands"],
    ["src/pages/home/HomePage.tsx", "./cardText"],
    ["src/pages/highlights/editor/EditorSection.tsx", "../gallery/ClipGallery"],
    ["src/pages/highlights/editor/EditorSection.tsx", "../../../look"],
    ["src/frame/CompanionFrame.tsx", "../pages/home/HomePage"],
    ["src/frame/CompanionFrame.tsx", "../devconsole/DeveloperConsole"],
    ["src/main/InterfaceRoot.tsx", "../frame"],
    ["src/components/capture/VideoSettingsPanel.tsx", "../settingControls"],
    ["src/services/notices/ClipSavedNotices.tsx", "../commands"],
  ])("lets %s import %s", async (file, from) => {
    expect(await zoneMessages(file, from)).toEqual([]);
  });

  it.each([
    ["src/pages/verdict/PostMatchVerdict.tsx", "../../frame/matchStart", "src/pages sits below"],
    ["src/pages/home/HomePage.tsx", "../lobby/LobbyPage", "Pages do not import each other"],
    ["src/pages/home/HomePage.tsx", "../../pages/lobby/LobbyPage", "Pages do not import each other"],
    ["src/pages/highlights/editor/EditorSection.tsx", "../../lfg/LfgPage", "Pages do not import each other"],
    ["src/pages/settings/SettingsPage.tsx", "../../devconsole/DeveloperConsole", "src/pages sits below"],
    ["src/components/ControlPage.tsx", "../pages/lfg/LfgPage", "src/components sits below"],
    ["src/components/capture/AudioSourcesPanel.tsx", "../../frame/TitleBar", "src/components sits below"],
    ["src/services/navigation.ts", "../components/Panel", "src/services sits below"],
    ["src/services/notices/ClipSavedNotices.tsx", "../../frame", "src/services sits below"],
    ["src/look/Panel.tsx", "../pages/home/HomePage", "src/look sits below"],
    ["src/devconsole/DeveloperConsole.tsx", "../frame/NavTabs", "src/devconsole sits below"],
    ["src/frame/CompanionFrame.tsx", "../main/InterfaceRoot", "src/frame sits below"],
  ])("refuses %s importing %s", async (file, from, message) => {
    const messages = await zoneMessages(file, from);
    expect(messages).toHaveLength(1);
    expect(messages[0]).toContain(message);
  });
});

// An effect whose late answers are dropped names what it reads as useEffect
// does: the lint checks its list too.
describe("effect dependencies", () => {
  const probe = (list: string) =>
    [
      `import { useState } from "react";`,
      `import { useStandingEffect } from "./useStandingEffect";`,
      `export function useProbe(id: string) {`,
      `  const [shown, setShown] = useState(id);`,
      `  useStandingEffect((run) => {`,
      `    void Promise.resolve(id).then(run.keep(setShown));`,
      `  }, ${list});`,
      `  return shown;`,
      `}`,
      ``,
    ].join("\n");
  const hookMessages = async (list: string) => {
    const [result] = await eslint.lintText(probe(list), { filePath: path.join(webui, "src/services/probe.tsx") });
    return result.messages.filter((m) => m.ruleId === "react-hooks/exhaustive-deps").map((m) => m.message);
  };

  it("refuses a standing effect that leaves out what it reads, and takes one that names it", async () => {
    const missing = await hookMessages("[]");
    expect(missing).toHaveLength(1);
    expect(missing[0]).toContain("useStandingEffect has a missing dependency: 'id'");
    expect(await hookMessages("[id]")).toEqual([]);
  });
});
