// The browser page in each engine (OCTOVUELCO_ENGINES, else every one
// installed), as a user has it: files chosen or dropped, NAME.hex saved, each
// compared with cmp to what the native command writes.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { closeSync, openSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";

import { engines, launch, removeFolder, temporaryFolder } from "./browser.mjs";

const MiB = 1024 * 1024;
const sizes = [0, 1, 15, 16, 17, 47, 48, 49, MiB - 1, MiB, MiB + 1, 64 * MiB];

let dir;
let sources;

before(() => {
  assert.ok(process.env.OCTOVUELCO_PAGE, "OCTOVUELCO_PAGE names the page");
  assert.ok(process.env.OCTOVUELCO_COMMAND, "OCTOVUELCO_COMMAND names the native command");
  dir = temporaryFolder("octovuelco-page-");
  sources = sizes.map((n) => file(`size-${n}.bin`, randomBytes(n)));
});

after(() => {
  if (dir) removeFolder(dir);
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

const hexName = (source) => source.replace(/^.*\//, "").replace(/\.[^.]*$/, "") + ".hex";

// The page must have asked for nothing but itself, and reported no error:
// a request the policy refused shows as an error.
async function closeAndCheck(session) {
  await session.close();
  const foreign = session.requests.filter((url) => !url.startsWith("blob:") && url.split("?")[0] !== session.url);
  assert.deepEqual(foreign, [], "the page asked for nothing");
  assert.deepEqual(session.errors, [], "the page reported no error");
}

// Each source's NAME.hex (with prefix) reached the session's download
// folder, and cmp finds it the same as the command's output. Each file's
// line says done once its download is offered: one not saved by then is lost.
async function sameAsCommand(session, sources, prefix = "") {
  const files = await session.downloads(sources.length, 15000);
  const byName = new Map(files.map((f) => [f.name, f.path]));
  for (const source of sources) {
    const hex = prefix + hexName(source);
    const saved = byName.get(hex);
    assert.ok(saved, `${hex} was saved (saved: ${[...byName.keys()].join(", ")})`);
    const expected = join(dir, `want-${hexName(source)}`);
    const native = spawnSync("sh", ["-c", '"$0" "$1" > "$2"', process.env.OCTOVUELCO_COMMAND, source, expected]);
    assert.equal(native.status, 0, `the command dumped ${source}`);
    const cmp = spawnSync("cmp", [expected, saved], { encoding: "utf8" });
    assert.equal(cmp.status, 0, `${hex}: ${cmp.stdout}${cmp.stderr}`);
  }
}

for (const engine of engines()) {
  describe(`the page in ${engine}`, () => {
    let browser;
    // Whether the engine has a save picker of its own (only Chromium's kind).
    let hasPicker;
    let downloadLimit;

    before(async () => {
      browser = await launch(engine);
      const probe = await browser.open();
      hasPicker = await probe.evaluate(() => typeof window.showSaveFilePicker === "function");
      // What this engine keeps for a download, as the page has it.
      downloadLimit = await probe.evaluate(() => engine.limit);
      await closeAndCheck(probe);
    });

    after(async () => {
      await browser?.close();
    });

    // A test that failed leaves its sessions open: they close before the next.
    const opened = [];
    const open = async (options) => {
      const session = await browser.open(options);
      opened.push(session);
      return session;
    };
    afterEach(async () => {
      for (const session of opened.splice(0)) await session.close();
    });

    for (const kernel of ["simd128", "scalar"]) {
      const name = `writes every size as the command does, several files at once (${kernel})`;
      test(name, async () => {
        const session = await open({ query: kernel === "scalar" ? "?kernel=scalar" : "" });
        assert.equal(await session.attribute("#encoder", "data-kernel"), kernel);
        await session.choose(sources);
        const rows = await session.ended(sources.length);
        for (const [name, row] of Object.entries(rows)) assert.equal(row.state, "done", `${name}: ${row.message}`);
        await sameAsCommand(session, sources);
        await closeAndCheck(session);
      });
    }

    test("takes files dropped on it", async () => {
      const session = await open();
      const dropped = [sources[3], sources[9]];
      await session.drop(dropped);
      const rows = await session.ended(dropped.length, 10000);
      for (const [name, row] of Object.entries(rows)) assert.equal(row.state, "done", `${name}: ${row.message}`);
      await sameAsCommand(session, dropped);
      await closeAndCheck(session);
    });

    test("speaks Spanish or English by the browser's language, and switches", async () => {
      const es = await open({ locale: "es-ES" });
      assert.equal(await es.attribute("html", "lang"), "es");
      assert.match(await es.text("h1"), /archivos a texto/);
      assert.match(await es.text("#drop-label"), /Arrastre aquí/);
      // The button the guides name opens the browser's own picker, for
      // several files: the input's click is seen, and its dialog kept shut.
      assert.equal(await es.text("#choose"), "Elegir archivos");
      await es.evaluate(() => {
        document.getElementById("files").addEventListener(
          "click",
          (event) => {
            window.picked = { id: event.target.id, multiple: event.target.multiple };
            event.preventDefault();
          },
          { once: true },
        );
      });
      await es.click("#choose");
      assert.deepEqual(await es.waitFor(() => window.picked, undefined, 5000), { id: "files", multiple: true });
      await es.choose([sources[2]]);
      await es.ended(1);
      assert.match(await es.text("#status"), /Terminado: 1 archivo\./);
      await es.click("#language");
      assert.equal(await es.attribute("html", "lang"), "en");
      assert.match(await es.text("h1"), /files to text/);
      assert.match(await es.text("#status"), /Done: 1 file\./);
      assert.match(await es.text("#results .message"), /size-15\.hex \(55 bytes\) downloaded/);
      await closeAndCheck(es);

      const en = await open({ locale: "en-US" });
      assert.equal(await en.attribute("html", "lang"), "en");
      assert.match(await en.text("#drop-label"), /Drop one or more files here/);
      assert.equal(await en.text("#language"), "Español");
      assert.equal(await en.text("#choose"), "Choose files");
      await closeAndCheck(en);
    });

    test("a file that cannot be read is named, and nothing of it is offered", async () => {
      const session = await open();
      // The second is read only after the first, so it is cut before its read.
      const first = sources.at(-1);
      const victim = file(`cut-${engine}.bin`, randomBytes(8 * MiB));
      await session.choose([first, victim]);
      truncateSync(victim, MiB);
      const rows = await session.ended(2);
      const cut = rows[`cut-${engine}.bin`];
      assert.equal(cut.state, "failed", cut.message);
      // Changed, where the engine can tell; else not read.
      assert.match(cut.message, /No se ha podido leer cut-\w+\.bin.*No se ha guardado nada|cut-\w+\.bin ha cambiado mientras se leía: no se ofrece/);
      const files = await session.downloads(2, 2000);
      assert.deepEqual(files.map((f) => f.name), ["size-67108864.hex"]);
      await closeAndCheck(session);
    });

    test("a text too large for a download is refused before it is read", async () => {
      // Just over the limit, and a .hex that is not converted again.
      const big = sparse("big.bin", Math.floor((downloadLimit - 10) / 3) + 1);
      const hex = file("old.hex", "@00000000 41 ");
      // The two sizes, which would round alike, in bytes.
      const tooLarge = /big\.bin daría [\d.]+ bytes de texto, más de lo que \w+ puede guardar en una descarga \([\d.]+ bytes: [^)]+\)\. No se ha convertido\./;

      // Where there is no save picker, the page says where there is one.
      const noSave = await open({ init: "delete window.showSaveFilePicker;" });
      await noSave.choose([big, hex]);
      let rows = await noSave.ended(2, 5000);
      assert.equal(rows["big.bin"].state, "failed");
      assert.match(rows["big.bin"].message, tooLarge);
      assert.match(rows["big.bin"].message, /Ábralo en Chrome o en Edge/);
      assert.match(rows["old.hex"].message, /old\.hex ya es un volcado de octovuelco/);
      assert.equal(await noSave.count("#results button"), 0, "no Save as where it cannot be done");
      assert.deepEqual(await noSave.downloads(1, 500), []);
      await closeAndCheck(noSave);

      if (!hasPicker) return;
      const withSave = await open();
      await withSave.choose([big]);
      rows = await withSave.ended(1, 5000);
      assert.match(rows["big.bin"].message, tooLarge);
      assert.match(rows["big.bin"].message, /Use «Guardar como…»/);
      assert.equal(await withSave.count("#results button"), 1);
      assert.deepEqual(await withSave.downloads(1, 500), []);
      await closeAndCheck(withSave);
    });

    test("Save as writes the same text through the disk's writer, block by block", async (t) => {
      if (!hasPicker) return t.skip(`${engine} has no save picker`);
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
      const session = await open({ init: picker });
      const chosen = [sources[4], sources[10]];
      await session.choose(chosen);
      await session.ended(2);
      assert.deepEqual(await session.downloads(2, 2000).then((f) => f.map((d) => d.name).sort()), chosen.map(hexName).sort());
      for (let i = 0; i < chosen.length; i++) {
        await session.click(`#results li:nth-child(${i + 1}) button`);
        await session.downloads(chosen.length + i + 1);
      }
      await sameAsCommand(session, chosen, "saved-");
      assert.match(await session.text("#results li:nth-child(2) .message"), /size-1048577\.hex \(3 MiB\) guardado/);
      await closeAndCheck(session);
    });
  });
}
