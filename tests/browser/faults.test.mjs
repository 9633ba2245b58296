// What a browser or a file does to the page that the other tests never
// meet: no SIMD128, a module that does not load, a part of a download the
// browser loses, a file rewritten while it is read; and what the page then
// says, in its row and its status line. In each engine.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { closeSync, openSync, utimesSync, writeSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { engines, launch } from "./browser.mjs";
import { MiB, closeAndCheck, folder, picker, savedAsCommand } from "./files.mjs";

let files;

before(() => {
  files = folder("faults");
});

after(() => files?.remove());

for (const engine of engines()) {
  describe(`faults, in ${engine}`, () => {
    let browser;
    before(async () => {
      browser = await launch(engine);
    });
    after(() => browser?.close());

    test("without SIMD128 the scalar module runs, and the page says why", async () => {
      const source = files.file(`scalar-${engine}.bin`, randomBytes(MiB + 17));
      for (const { init, query, said } of [
        // A browser that refuses the SIMD128 module.
        { init: "WebAssembly.validate = () => false;", query: "", said: /escalar \(este navegador no tiene SIMD128\)/ },
        { init: undefined, query: "?kernel=scalar", said: /escalar \(pedido con \?kernel=scalar\)/ },
      ]) {
        const session = await browser.open({ init, query });
        assert.equal(await session.attribute("#encoder", "data-kernel"), "scalar");
        assert.match(await session.text("#encoder"), said);
        await session.choose([source]);
        const rows = await session.ended(1);
        assert.equal(rows[`scalar-${engine}.bin`].state, "done", rows[`scalar-${engine}.bin`].message);
        await savedAsCommand(session, { [`scalar-${engine}.hex`]: source });
        await closeAndCheck(session);
      }
    });

    test("a module that does not load is said, and nothing can be chosen", async () => {
      const init = `WebAssembly.Module = function () { throw new WebAssembly.CompileError("a stand-in refusal"); };`;
      const session = await browser.open({ init });
      assert.match(await session.text("#status"), /no ha podido cargar el codificador de la página \(CompileError: a stand-in refusal\)/);
      assert.ok(await session.evaluate(() => document.getElementById("choose").disabled));
      await closeAndCheck(session);
    });

    test("a part the browser's store loses: nothing is offered, and the row says why", async () => {
      // The second read-back of a part fails, as Chromium's store fails one it lost.
      const init = `{
        const arrayBuffer = Blob.prototype.arrayBuffer;
        let reads = 0;
        Blob.prototype.arrayBuffer = function () {
          if (!(this instanceof File) && this.size === 1 && ++reads === 2)
            return Promise.reject(new DOMException("lost", "NotReadableError"));
          return arrayBuffer.call(this);
        };
      }`;
      const session = await browser.open({ init });
      const name = await session.evaluate(() => engine.name);
      await session.choose([files.file("lost.bin", randomBytes(3 * MiB))]);
      const rows = await session.ended(1);
      assert.equal(rows["lost.bin"].state, "failed");
      assert.match(rows["lost.bin"].message, new RegExp(`El texto de lost\\.hex no ha quedado entero en la memoria de ${name}: no se ofrece`));
      assert.deepEqual(await session.downloads(1, 1500), []);
      await closeAndCheck(session);
    });

    // Save as writes its header and two blocks, then waits while the file
    // is changed: rewritten in place (the same size, other bytes), or only
    // given a later date, which Firefox does not show (it keeps the date as
    // chosen) and the others take for a change, as the drop target does.
    for (const { change, how, refused } of [
      {
        change: "rewritten",
        how: (path) => {
          const fd = openSync(path, "r+");
          writeSync(fd, randomBytes(4 * MiB), 0, 4 * MiB, 2 * MiB);
          closeSync(fd);
        },
        refused: true,
      },
      {
        change: "dated later",
        how: (path) => utimesSync(path, new Date(Date.now() + 5000), new Date(Date.now() + 5000)),
        refused: engine !== "firefox",
      },
    ]) {
      test(`a file ${change} while it is read is named, and nothing of it is saved${refused ? "" : " (not seen)"}`, async () => {
        const session = await browser.open({ init: picker });
        const name = `torn-${change.replace(" ", "-")}-${engine}`;
        const path = files.file(`${name}.bin`, randomBytes(8 * MiB));
        await session.choose([path]);
        await session.ended(1);
        await session.evaluate(() => window.holdWrites(3));
        await session.click("#results button");
        await session.waitFor(() => document.querySelector("#results li").dataset.state === "busy");
        await new Promise((resolve) => setTimeout(resolve, 20));
        how(path);
        await session.evaluate(() => window.releaseWrites());
        const rows = await session.ended(1);
        if (refused) {
          assert.equal(rows[`${name}.bin`].state, "failed", rows[`${name}.bin`].message);
          assert.match(rows[`${name}.bin`].message, new RegExp(`${name}\\.bin ha cambiado mientras se leía`));
          assert.deepEqual((await session.downloads(2, 1500)).map((f) => f.name), [`${name}.hex`]);
        } else {
          assert.equal(rows[`${name}.bin`].state, "done", rows[`${name}.bin`].message);
          await savedAsCommand(session, { [`${name}.hex`]: path, [`saved-${name}.hex`]: path });
        }
        await closeAndCheck(session);
      });
    }

    test("the status line follows the rows, and a cancelled Save as changes nothing", async () => {
      // Too large for a download where the limit is brought down to 4 KiB:
      // refused, then saved with Save as.
      const path = files.file(`big-${engine}.bin`, randomBytes(4096));
      const small = () => {
        engine.limit = 4096;
      };
      const cancel = `window.showSaveFilePicker = async () => { throw new DOMException("cancelled", "AbortError"); };`;
      const cancelling = await browser.open({ init: cancel });
      await cancelling.evaluate(small);
      await cancelling.choose([path]);
      const refusal = (await cancelling.ended(1))[`big-${engine}.bin`].message;
      assert.match(refusal, /daría 12 KiB de texto, más de lo que \w+ puede guardar en una descarga \(4 KiB/);
      await cancelling.click("#results button");
      await cancelling.waitFor(() => !document.querySelector("#results button").disabled);
      assert.equal(await cancelling.text("#results .message"), refusal, "the refusal stays");
      assert.match(await cancelling.text("#status"), /Terminado: 0 bien, 1 con error\./);
      await closeAndCheck(cancelling);

      const saving = await browser.open({ init: picker });
      await saving.evaluate(small);
      await saving.choose([path]);
      await saving.ended(1);
      assert.match(await saving.text("#status"), /Terminado: 0 bien, 1 con error\./);
      await saving.click("#results button");
      await saving.waitFor(() => document.querySelector("#results li").dataset.state === "done");
      assert.match(await saving.text("#status"), /Terminado: 1 archivo\./);
      assert.match(await saving.text("#results .message"), new RegExp(`big-${engine}\\.hex \\(12 KiB\\) guardado`));
      await savedAsCommand(saving, { [`saved-big-${engine}.hex`]: path });
      await closeAndCheck(saving);
    });
  });
}
