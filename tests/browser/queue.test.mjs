// One conversion at a time, whatever the user clicks: Save as on a finished
// row while others convert, on a row still waiting, two in one tick, and a
// job that throws. Each saved text is compared with cmp to the command's.
// In each engine, with the stand-in picker where the engine has none.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { after, before, describe, test } from "node:test";

import { engines, launch } from "./browser.mjs";
import { MiB, closeAndCheck, folder, picker, reads, savedAsCommand } from "./files.mjs";

let files;
let sources;

before(() => {
  files = folder("queue");
  sources = Object.fromEntries(["a", "b", "c", "d", "e"].map((n) => [n, files.file(`${n}.bin`, randomBytes(16 * MiB))]));
});

after(() => files?.remove());

const row = (i) => `#results li:nth-child(${i + 1})`;

for (const engine of engines()) {
  describe(`one conversion at a time, in ${engine}`, () => {
    let browser;
    before(async () => {
      browser = await launch(engine);
    });
    after(() => browser?.close());

    // What the first row shows: its state, its message, whether its Save as
    // can be clicked.
    const first = () => {
      const li = document.querySelector("#results li");
      return { state: li.dataset.state, message: li.querySelector(".message").textContent, disabled: li.querySelector("button").disabled };
    };

    test("Save as on a finished row while two other files convert waits its turn", async () => {
      const session = await browser.open({ init: picker + reads });
      // a is downloaded; b's reading is held halfway, and c waits.
      await session.evaluate(() => window.holdReads("b.bin", 2));
      await session.choose([sources.a, sources.b, sources.c]);
      await session.waitFor(() => document.querySelector("#results li:nth-child(2)").dataset.state === "busy");
      await session.waitFor(() => document.querySelector("#results li").dataset.state === "done");
      await session.click(`${row(0)} button`);
      const meanwhile = await session.evaluate(first);
      await session.evaluate(() => window.releaseReads());
      const rows = await session.ended(3);
      await savedAsCommand(session, { "a.hex": sources.a, "b.hex": sources.b, "c.hex": sources.c, "saved-a.hex": sources.a });
      for (const [name, { state, message }] of Object.entries(rows)) assert.equal(state, "done", `${name}: ${message}`);
      assert.match(rows["a.bin"].message, /a\.hex \(48 MiB\) guardado/);
      // While b converted, a's row said it waited, and took no second click.
      assert.deepEqual(meanwhile, { state: "waiting", message: "a.hex espera su turno: se guardará cuando terminen los anteriores.", disabled: true });
      await closeAndCheck(session);
    });

    test("two Save as clicks in one tick", async () => {
      const session = await browser.open({ init: picker });
      await session.choose([sources.a, sources.b]);
      await session.ended(2);
      await session.downloads(2);
      await session.evaluate(() => {
        for (const button of document.querySelectorAll("#results button")) button.click();
      });
      await session.downloads(4);
      const rows = await session.ended(2);
      await savedAsCommand(session, { "a.hex": sources.a, "b.hex": sources.b, "saved-a.hex": sources.a, "saved-b.hex": sources.b });
      for (const [name, { state, message }] of Object.entries(rows)) assert.equal(state, "done", `${name}: ${message}`);
      await closeAndCheck(session);
    });

    test("Save as on a waiting row takes the place of its download", async () => {
      const session = await browser.open({ init: picker + reads });
      // c's reading is held halfway: d waits, and e after it.
      await session.evaluate(() => window.holdReads("c.bin", 2));
      await session.choose([sources.c, sources.d, sources.e]);
      await session.waitFor(() => document.querySelector("#results li").dataset.state === "busy");
      await session.click(`${row(1)} button`);
      const meanwhile = await session.text(`${row(1)} .message`);
      await session.evaluate(() => window.releaseReads());
      const rows = await session.ended(3);
      await savedAsCommand(session, { "c.hex": sources.c, "saved-d.hex": sources.d, "e.hex": sources.e });
      for (const [name, { state, message }] of Object.entries(rows)) assert.equal(state, "done", `${name}: ${message}`);
      assert.match(rows["d.bin"].message, /d\.hex \(48 MiB\) guardado/);
      assert.match(meanwhile, /d\.hex espera su turno/);
      await closeAndCheck(session);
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
      const session = await browser.open({ init });
      await session.choose([sources.a, sources.b]);
      const rows = await session.ended(2);
      assert.equal(rows["a.bin"].state, "failed");
      assert.match(rows["a.bin"].message, /error inesperado de la página \(TypeError: a stand-in fault\)/);
      assert.equal(rows["b.bin"].state, "done", rows["b.bin"].message);
      assert.match(await session.text("#status"), /Terminado: 1 bien, 1 con error\./);
      await savedAsCommand(session, { "b.hex": sources.b });
      await closeAndCheck(session);
    });
  });
}
