// One conversion at a time, whatever the user clicks: Save as on a finished
// row while others convert, on a row still waiting, two in one tick. Each
// saved text is compared with cmp to the command's.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { ended, launch, offered, openPage } from "./browser.mjs";
import { MiB, folder, picker, sameAsCommand } from "./files.mjs";

let browser;
let files;
let sources;

before(async () => {
  files = folder("queue");
  sources = Object.fromEntries(["a", "b", "c"].map((n) => [n, files.file(`${n}.bin`, randomBytes(16 * MiB))]));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  files?.remove();
});

// Every download of opened, by name, compared with the command's text.
async function allSameAsCommand(downloads, expected) {
  await offered(downloads, Object.keys(expected).length);
  const byName = new Map(downloads.map((d) => [d.suggestedFilename(), d]));
  assert.deepEqual([...byName.keys()].sort(), Object.keys(expected).sort(), "what was offered");
  for (const [name, source] of Object.entries(expected)) {
    const saved = join(files.dir, `got-${Date.now()}-${name}`);
    await byName.get(name).saveAs(saved);
    sameAsCommand(source, saved, name);
  }
}

const state = (page, i) => page.getAttribute(`#results li:nth-child(${i + 1})`, "data-state");
const message = (page, i) => page.textContent(`#results li:nth-child(${i + 1}) .message`);

test("Save as on a finished row while two other files convert waits its turn", async () => {
  const { context, page, downloads, errors } = await openPage(browser, { init: picker });
  // Save as on a as soon as it is downloaded: b converts then, and c waits.
  await page.setInputFiles("#files", [sources.a, sources.b, sources.c]);
  await page.waitForFunction(() => document.querySelector("#results li").dataset.state === "done", null, { polling: 1 });
  await page.locator("#results li:nth-child(1) button").click();
  const meanwhile = [await state(page, 0), await message(page, 0), await page.locator("#results li:nth-child(1) button").isDisabled()];
  const rows = await ended(page, 3);
  await allSameAsCommand(downloads, {
    "a.hex": sources.a,
    "b.hex": sources.b,
    "c.hex": sources.c,
    "saved-a.hex": sources.a,
  });
  for (const [name, row] of Object.entries(rows)) assert.equal(row.state, "done", `${name}: ${row.message}`);
  assert.match(rows["a.bin"].message, /a\.hex \(48 MiB\) guardado/);
  // While b converted, a's row said it waited, and took no second click.
  assert.equal(meanwhile[0], "waiting");
  assert.match(meanwhile[1], /a\.hex espera su turno/);
  assert.ok(meanwhile[2], "no second Save as while one waits");
  assert.deepEqual(errors, []);
  await context.close();
});

test("two Save as clicks in one tick, and one on a waiting row", async () => {
  const { context, page, downloads, errors } = await openPage(browser, { init: picker });
  await page.setInputFiles("#files", [sources.a, sources.b]);
  await ended(page, 2);
  await page.evaluate(() => {
    for (const button of document.querySelectorAll("#results button")) button.click();
  });
  await offered(downloads, 4);
  await ended(page, 2);
  // A row still waiting when its Save as is clicked is saved, not downloaded.
  await page.setInputFiles("#files", [sources.c, sources.b]);
  await page.locator("#results li:nth-child(4) button").click();
  const rows = await ended(page, 4);
  await offered(downloads, 6);
  for (const download of downloads) {
    const name = download.suggestedFilename();
    const saved = join(files.dir, `got-${Date.now()}-${name}`);
    await download.saveAs(saved);
    sameAsCommand(sources[name.replace(/^saved-/, "")[0]], saved, name);
  }
  const names = downloads.map((d) => d.suggestedFilename()).sort();
  assert.deepEqual(names, ["a.hex", "b.hex", "c.hex", "saved-a.hex", "saved-b.hex", "saved-b.hex"]);
  for (const [name, row] of Object.entries(rows)) assert.equal(row.state, "done", `${name}: ${row.message}`);
  assert.match(await message(page, 3), /b\.hex \(48 MiB\) guardado/);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a job that throws ends its turn, and the files after it convert", async () => {
  // The first file's look at its first bytes throws, outside every error
  // the conversion expects.
  const init = `{
    const slice = Blob.prototype.slice;
    Blob.prototype.slice = function (...args) {
      if (this.name === "a.bin") throw new TypeError("a stand-in fault");
      return slice.apply(this, args);
    };
  }`;
  const { context, page, downloads, errors } = await openPage(browser, { init });
  await page.setInputFiles("#files", [sources.a, sources.b]);
  const rows = await ended(page, 2);
  assert.equal(rows["a.bin"].state, "failed");
  assert.match(rows["a.bin"].message, /error inesperado de la página \(TypeError: a stand-in fault\)/);
  assert.equal(rows["b.bin"].state, "done", rows["b.bin"].message);
  assert.match(await page.textContent("#status"), /Terminado: 1 bien, 1 con error\./);
  await allSameAsCommand(downloads, { "b.hex": sources.b });
  assert.deepEqual(errors, []);
  await context.close();
});
