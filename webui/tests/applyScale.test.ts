import { afterEach, expect, it } from "vitest";

import { applyScaleFromPreferences } from "../src/main/applyScale";
import { PreferenceStore } from "../src/services/prefs";
import { installFakeShell, removeFakeShell } from "./fakeShell";

afterEach(removeFakeShell);
const scale = () => document.documentElement.style.getPropertyValue("--ui-scale");

it("the entry applies the stored size after the load and again after every save", async () => {
  Object.assign(window, { innerWidth: 1536, innerHeight: 864 });
  installFakeShell().answer("app_setting_get", { display: { uiScale: "large" } });
  const store = new PreferenceStore();
  const started = applyScaleFromPreferences(store);
  expect(scale()).toBe("1");
  await started;
  expect(scale()).toBe("1.2");
  await store.set("display", "uiScale", "small");
  expect(scale()).toBe("0.8");
});

it("a failed load keeps medium", async () => {
  Object.assign(window, { innerWidth: 1536, innerHeight: 864 });
  installFakeShell().fail("app_setting_get", "closed");
  const errors = console.error;
  console.error = () => {};
  await applyScaleFromPreferences(new PreferenceStore());
  console.error = errors;
  expect(scale()).toBe("1");
});
