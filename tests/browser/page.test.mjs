// The browser page in Debian's Chromium, as a user has it: files chosen,
// NAME.hex saved, each compared with cmp to what the native command writes.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { closeSync, mkdtempSync, openSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { ended, launch, offered, openPage, pageUrl } from "./browser.mjs";

const MiB = 1024 * 1024;
// The most a download may hold, as the page has it.
const downloadLimit = 256 * MiB;
const sizes = [0, 1, 15, 16, 17, 47, 48, 49, MiB - 1, MiB, MiB + 1, 64 * MiB];

let browser;
let dir;
const opened = [];

before(async () => {
  assert.ok(process.env.OCTOVUELCO_PAGE, "OCTOVUELCO_PAGE names the page");
  assert.ok(process.env.OCTOVUELCO_COMMAND, "OCTOVUELCO_COMMAND names the native command");
  dir = mkdtempSync(join(tmpdir(), "octovuelco-page-"));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

function file(name, bytes) {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

// A file of this size that takes no room: the refusal must come before a read.
function sparse(name, size) {
  const path = join(dir, name);
  closeSync(openSync(path, "w"));
  truncateSync(path, size);
  return path;
}

// The page must have asked for nothing but itself, and reported no error:
// a request the policy refused shows as an error.
async function open(options) {
  const opened_ = await openPage(browser, options);
  opened.push(opened_);
  return opened_;
}

async function closeAndCheck({ context, requests, errors }) {
  await context.close();
  const foreign = requests.filter((url) => !url.startsWith("blob:") && url.split("?")[0] !== pageUrl);
  assert.deepEqual(foreign, [], "the page asked for nothing");
  assert.deepEqual(errors, [], "the page reported no error");
}

// Saves each download and compares it with cmp to the command's output.
async function sameAsCommand(downloads, sources) {
  await offered(downloads, sources.length);
  const byName = new Map(downloads.map((d) => [d.suggestedFilename(), d]));
  for (const source of sources) {
    const hex = source.replace(/^.*\//, "").replace(/\.[^.]*$/, "") + ".hex";
    const download = byName.get(hex) ?? byName.get(`saved-${hex}`);
    assert.ok(download, `${hex} was offered (offered: ${[...byName.keys()].join(", ")})`);
    const saved = join(dir, `got-${download.suggestedFilename()}`);
    await download.saveAs(saved);
    const expected = join(dir, `want-${hex}`);
    const native = spawnSync("sh", ["-c", '"$0" "$1" > "$2"', process.env.OCTOVUELCO_COMMAND, source, expected]);
    assert.equal(native.status, 0, `the command dumped ${source}`);
    const cmp = spawnSync("cmp", [expected, saved], { encoding: "utf8" });
    assert.equal(cmp.status, 0, `${hex}: ${cmp.stdout}${cmp.stderr}`);
  }
}

describe("the page", () => {
  let sources;
  before(() => {
    sources = sizes.map((n) => file(`size-${n}.bin`, randomBytes(n)));
  });

  for (const kernel of ["simd128", "scalar"]) {
    test(`writes every size as the command does, several files at once (${kernel})`, async () => {
      const opened_ = await open({ query: kernel === "scalar" ? "?kernel=scalar" : "" });
      const { page, downloads } = opened_;
      assert.equal(await page.getAttribute("#encoder", "data-kernel"), kernel);
      await page.setInputFiles("#files", sources);
      const rows = await ended(page, sources.length);
      for (const [name, row] of Object.entries(rows)) assert.equal(row.state, "done", `${name}: ${row.message}`);
      await sameAsCommand(downloads, sources);
      await closeAndCheck(opened_);
    });
  }

  test("speaks Spanish or English by the browser's language, and switches", async () => {
    const es = await open({ locale: "es-ES" });
    assert.equal(await es.page.getAttribute("html", "lang"), "es");
    assert.match(await es.page.textContent("h1"), /archivos a texto/);
    assert.match(await es.page.textContent("#drop-label"), /Arrastre aquí/);
    // The button the guides name opens the browser's own picker.
    assert.equal(await es.page.textContent("#choose"), "Elegir archivos");
    const [chooser] = await Promise.all([es.page.waitForEvent("filechooser"), es.page.click("#choose")]);
    assert.ok(chooser.isMultiple(), "several files at once");
    await es.page.setInputFiles("#files", [sources[2]]);
    await ended(es.page, 1);
    assert.match(await es.page.textContent("#status"), /Terminado: 1 archivo\./);
    await es.page.click("#language");
    assert.equal(await es.page.getAttribute("html", "lang"), "en");
    assert.match(await es.page.textContent("h1"), /files to text/);
    assert.match(await es.page.textContent("#status"), /Done: 1 file\./);
    assert.match(await es.page.textContent("#results .message"), /size-15\.hex \(55 bytes\) downloaded/);
    await closeAndCheck(es);

    const en = await open({ locale: "en-US" });
    assert.equal(await en.page.getAttribute("html", "lang"), "en");
    assert.match(await en.page.textContent("#drop-label"), /Drop one or more files here/);
    assert.equal(await en.page.textContent("#language"), "Español");
    assert.equal(await en.page.textContent("#choose"), "Choose files");
    await closeAndCheck(en);
  });

  test("a file that cannot be read is named, and nothing of it is offered", async () => {
    const opened_ = await open();
    const { page, downloads } = opened_;
    // The second is read only after the first, so it is cut before its read.
    const first = sources.at(-1);
    const victim = file("cut.bin", randomBytes(8 * MiB));
    await page.setInputFiles("#files", [first, victim]);
    truncateSync(victim, MiB);
    const rows = await ended(page, 2);
    assert.equal(rows["cut.bin"].state, "failed");
    assert.match(rows["cut.bin"].message, /No se ha podido leer cut\.bin.*No se ha guardado nada/);
    await offered(downloads, 2, 2000);
    assert.deepEqual(downloads.map((d) => d.suggestedFilename()), ["size-67108864.hex"]);
    await closeAndCheck(opened_);
  });

  test("a text too large for a download is refused before it is read", async () => {
    // Just over the limit, and a .hex that is not converted again.
    const big = sparse("big.bin", Math.floor((downloadLimit - 10) / 3) + 1);
    const hex = file("old.hex", "@00000000 41 ");
    const noSave = await open({ init: "delete window.showSaveFilePicker;" });
    await noSave.page.setInputFiles("#files", [big, hex]);
    let rows = await ended(noSave.page, 2, 5000);
    assert.equal(rows["big.bin"].state, "failed");
    assert.match(rows["big.bin"].message, /big\.bin daría 268\.435\.459 bytes de texto, más de lo que Chromium .* \(268\.435\.456 bytes: .*\)\. No se ha convertido\. Ábralo en Chrome o en Edge/);
    assert.match(rows["old.hex"].message, /old\.hex ya es un volcado de octovuelco/);
    assert.equal(await noSave.page.locator("#results button").count(), 0, "no Save as where it cannot be done");
    assert.deepEqual(noSave.downloads, []);
    await closeAndCheck(noSave);

    const withSave = await open();
    await withSave.page.setInputFiles("#files", [big]);
    rows = await ended(withSave.page, 1, 5000);
    assert.match(rows["big.bin"].message, /Use «Guardar como…»/);
    assert.equal(await withSave.page.locator("#results button").count(), 1);
    assert.deepEqual(withSave.downloads, []);
    await closeAndCheck(withSave);
  });

  test("Save as writes the same text through the disk's writer, block by block", async () => {
    // A stand-in for the browser's own picker, which a headless browser cannot
    // show: it collects what the page writes and hands it back as a download.
    const picker = `window.showSaveFilePicker = async ({ suggestedName }) => ({
      getFile: async () => new File([], suggestedName),
      remove: async () => {},
      createWritable: async () => {
        const chunks = [];
        return {
          write: async (chunk) => { chunks.push(chunk.slice()); },
          abort: async () => { chunks.length = 0; },
          close: async () => {
            const link = document.createElement("a");
            link.href = URL.createObjectURL(new Blob(chunks));
            link.download = "saved-" + suggestedName;
            link.click();
          },
        };
      },
    });`;
    const opened_ = await open({ init: picker });
    const { page, downloads } = opened_;
    const chosen = [sources[4], sources[10]];
    await page.setInputFiles("#files", chosen);
    await ended(page, 2);
    const buttons = page.locator("#results button");
    for (let i = 0; i < chosen.length; i++) {
      const saved = page.waitForEvent("download", (d) => d.suggestedFilename().startsWith("saved-"));
      await buttons.nth(i).click();
      await saved;
    }
    await sameAsCommand(downloads.filter((d) => d.suggestedFilename().startsWith("saved-")), chosen);
    assert.match(await page.textContent("#results li:nth-child(2) .message"), /size-1048577\.hex \(3 MiB\) guardado/);
    await closeAndCheck(opened_);
  });
});
