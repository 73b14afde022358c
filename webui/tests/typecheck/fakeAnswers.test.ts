/// <reference types="node" />
// A test's fake answer must have the shape of the reply of the command it
// answers: the fixture's wrong shapes fail the type check, each on its own
// line, and its right ones pass. Without this a reply that changes shape in
// the program would still pass every interface test.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

import ts from "typescript";
import { expect, it } from "vitest";

const fixture = resolve(__dirname, "fakeAnswers.fixture.ts");

function diagnosticsByLine(): Map<number, string> {
  const config = ts.getParsedCommandLineOfConfigFile(resolve(__dirname, "../../tsconfig.json"), {}, {
    ...ts.sys,
    onUnRecoverableConfigFileDiagnostic: (d) => {
      throw new Error(ts.flattenDiagnosticMessageText(d.messageText, "\n"));
    },
  });
  if (!config) throw new Error("tsconfig.json could not be read");
  const program = ts.createProgram([fixture], config.options);
  const lines = new Map<number, string>();
  for (const d of ts.getPreEmitDiagnostics(program)) {
    if (!d.file || resolve(d.file.fileName) !== fixture || d.start === undefined) continue;
    const line = d.file.getLineAndCharacterOfPosition(d.start).line + 1;
    lines.set(line, ts.flattenDiagnosticMessageText(d.messageText, "\n"));
  }
  return lines;
}

it("refuses each wrong fake answer and accepts the right ones", () => {
  const source = readFileSync(fixture, "utf8").split("\n");
  // Each "// wrong:" comment marks the line after it.
  const wrong = source.flatMap((text, at) => (text.includes("// wrong:") ? [at + 2] : []));
  const refused = diagnosticsByLine();
  expect(wrong.length).toBe(7);
  expect([...refused.keys()].sort((a, b) => a - b)).toEqual(wrong);
  expect(refused.get(wrong[0])).toMatch(/not assignable/);
  expect(refused.get(wrong[4])).toMatch(/"get_statuses"/);
}, 120000);
