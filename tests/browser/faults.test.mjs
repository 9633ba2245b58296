// What a browser or a file does to the page that the other tests never
// meet: no SIMD128, a module that does not load, a part of a download the
// browser loses, a file rewritten while it is read; and what the page then
// says, in its row and its status line.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { closeSync, openSync, truncateSync, writeSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { ended, launch, offered, openPage } from "./browser.mjs";
import { MiB, folder, picker, sameAsCommand } from "./files.mjs";

let browser;
let files;

before(async () => {
  files = folder("faults");
  browser = await launch();
});

after(async () => {
  await browser?.close();
  files?.remove();
});

async function closeAndCheck({ context, errors }) {
  await context.close();
  assert.deepEqual(errors, [], "the page reported no error");
}

test("without SIMD128 the scalar module runs, and the page says why", async () => {
  const source = files.file("scalar.bin", randomBytes(MiB + 17));
  for (const { init, query, said } of [
    // A browser that refuses the SIMD128 module.
    { init: "WebAssembly.validate = () => false;", query: "", said: /escalar \(este navegador no tiene SIMD128\)/ },
    { init: "", query: "?kernel=scalar", said: /escalar \(pedido con \?kernel=scalar\)/ },
  ]) {
    const opened = await openPage(browser, { init, query });
    const { page, downloads } = opened;
    assert.equal(await page.getAttribute("#encoder", "data-kernel"), "scalar");
    assert.match(await page.textContent("#encoder"), said);
    await page.setInputFiles("#files", [source]);
    const rows = await ended(page, 1);
    assert.equal(rows["scalar.bin"].state, "done", rows["scalar.bin"].message);
    const [download] = await offered(downloads, 1);
    const saved = join(files.dir, `got-${query ? "asked" : "refused"}.hex`);
    await download.saveAs(saved);
    sameAsCommand(source, saved, "scalar.hex");
    await closeAndCheck(opened);
  }
});

test("a module that does not load is said, and nothing can be chosen", async () => {
  const init = `WebAssembly.Module = function () { throw new WebAssembly.CompileError("a stand-in refusal"); };`;
  const opened = await openPage(browser, { init });
  assert.match(await opened.page.textContent("#status"), /no ha podido cargar el codificador de la página \(CompileError: a stand-in refusal\)/);
  assert.ok(await opened.page.locator("#choose").isDisabled());
  await closeAndCheck(opened);
});

test("a part the browser's store loses: nothing is offered, and the row says why", async () => {
  // The second read-back of a part fails, as Chromium's store fails one it lost.
  const init = `{
    const arrayBuffer = Blob.prototype.arrayBuffer;
    let reads = 0;
    Blob.prototype.arrayBuffer = function () {
      if (!(this instanceof File) && this.size === 1 && ++reads === 2) return Promise.reject(new DOMException("lost", "NotReadableError"));
      return arrayBuffer.call(this);
    };
  }`;
  const opened = await openPage(browser, { init });
  const { page, downloads } = opened;
  await page.setInputFiles("#files", [files.file("lost.bin", randomBytes(3 * MiB))]);
  const rows = await ended(page, 1);
  assert.equal(rows["lost.bin"].state, "failed");
  assert.match(rows["lost.bin"].message, /El texto de lost\.hex no ha quedado entero en la memoria de Chromium: no se ofrece/);
  assert.deepEqual(await offered(downloads, 1, 1500), []);
  await closeAndCheck(opened);
});

test("a file rewritten while it is read is named, and nothing of it is saved", async () => {
  const opened = await openPage(browser, { init: picker });
  const { page, downloads } = opened;
  const path = files.file("torn.bin", randomBytes(8 * MiB));
  await page.setInputFiles("#files", [path]);
  await ended(page, 1);
  // Save as writes its header and two blocks, then waits while the file is
  // rewritten in place: the same size, other bytes.
  await page.evaluate(() => window.holdWrites(3));
  await page.click("#results button");
  await page.waitForFunction(() => document.querySelector("#results li").dataset.state === "busy");
  await new Promise((resolve) => setTimeout(resolve, 20));
  const fd = openSync(path, "r+");
  writeSync(fd, randomBytes(4 * MiB), 0, 4 * MiB, 2 * MiB);
  closeSync(fd);
  await page.evaluate(() => window.releaseWrites());
  const rows = await ended(page, 1);
  assert.equal(rows["torn.bin"].state, "failed");
  assert.match(rows["torn.bin"].message, /torn\.bin ha cambiado mientras se leía/);
  assert.deepEqual((await offered(downloads, 2, 1500)).map((d) => d.suggestedFilename()), ["torn.hex"]);
  await closeAndCheck(opened);
});

test("the status line follows the rows, and a cancelled Save as changes nothing", async () => {
  // Too large for a download: refused, then saved with Save as.
  const size = Math.floor((256 * MiB - 10) / 3) + 1;
  const path = join(files.dir, "big.bin");
  closeSync(openSync(path, "w"));
  truncateSync(path, size);
  const cancel = `window.showSaveFilePicker = async () => { throw new DOMException("cancelled", "AbortError"); };`;
  const cancelling = await openPage(browser, { init: cancel });
  await cancelling.page.setInputFiles("#files", [path]);
  let rows = await ended(cancelling.page, 1);
  const refusal = rows["big.bin"].message;
  assert.match(refusal, /big\.bin daría 268\.435\.459 bytes de texto, más de lo que Chromium puede guardar en una descarga \(268\.435\.456 bytes/);
  await cancelling.page.click("#results button");
  await cancelling.page.waitForFunction(() => !document.querySelector("#results button").disabled);
  assert.equal(await cancelling.page.textContent("#results .message"), refusal, "the refusal stays");
  assert.match(await cancelling.page.textContent("#status"), /Terminado: 0 bien, 1 con error\./);
  await closeAndCheck(cancelling);

  // A picker that keeps only the count of what is written.
  const counting = `window.showSaveFilePicker = async () => ({
    getFile: async () => new File([], "big.hex"),
    createWritable: async () => ({
      write: async (chunk) => { window.written = (window.written ?? 0) + chunk.length; },
      close: async () => {},
      abort: async () => {},
    }),
  });`;
  const saving = await openPage(browser, { init: counting });
  await saving.page.setInputFiles("#files", [path]);
  await ended(saving.page, 1);
  assert.match(await saving.page.textContent("#status"), /1 con error/);
  await saving.page.click("#results button");
  await saving.page.waitForFunction(() => document.querySelector("#results li").dataset.state === "done", null, { timeout: 120000 });
  assert.match(await saving.page.textContent("#status"), /Terminado: 1 archivo\./);
  rows = await ended(saving.page, 1);
  assert.match(rows["big.bin"].message, /big\.hex \(256 MiB\) guardado/);
  assert.equal(await saving.page.evaluate(() => window.written), 10 + 3 * size);
  await closeAndCheck(saving);
});
