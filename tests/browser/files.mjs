// What the page's queue, faults, rules and downloads tests share beside the
// driver (browser.mjs): a folder of files that goes with the run, the
// command's own text to compare with, the check at a session's close, and
// the stand-in for the browser's "Save as" picker.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { removeFolder, temporaryFolder } from "./browser.mjs";

export const MiB = 1024 * 1024;

// A folder that goes however the test process ends; the command's texts go
// in it too.
export function folder(prefix) {
  const dir = temporaryFolder(`octovuelco-${prefix}-`);
  wants = dir;
  return {
    dir,
    file(name, bytes) {
      const path = join(dir, name);
      writeFileSync(path, bytes);
      return path;
    },
    remove: () => removeFolder(dir),
  };
}

// Compares the text saved at path with cmp to what the command writes for source.
let wants;
let wanted = 0;
export function sameAsCommand(source, path, what) {
  const expected = join(wants, `want-${++wanted}.hex`);
  try {
    const native = spawnSync("sh", ["-c", '"$0" "$1" > "$2"', process.env.OCTOVUELCO_COMMAND, source, expected]);
    assert.equal(native.status, 0, `the command dumped ${source}`);
    const cmp = spawnSync("cmp", [expected, path], { encoding: "utf8" });
    assert.equal(cmp.status, 0, `${what}: ${cmp.stdout}${cmp.stderr}`);
  } finally {
    rmSync(expected, { force: true });
  }
}

// The page asked for nothing but itself, and reported no error.
export async function closeAndCheck(session) {
  await session.close();
  const foreign = session.requests.filter((url) => !url.startsWith("blob:") && url.split("?")[0] !== session.url);
  assert.deepEqual(foreign, [], "the page asked for nothing");
  assert.deepEqual(session.errors, [], "the page reported no error");
}

// Each name the session saved, compared with cmp to the command's text for
// its source; the names saved must be exactly those.
export async function savedAsCommand(session, expected, timeout) {
  const saved = await session.downloads(Object.keys(expected).length, timeout);
  assert.deepEqual(saved.map((f) => f.name).sort(), Object.keys(expected).sort(), "what was saved");
  for (const { name, path } of saved) sameAsCommand(expected[name], path, name);
}

// A stand-in for the browser's own picker, which a headless browser cannot
// show, and which only Chromium has: it collects what the page writes and
// hands it back as a download named saved-NAME. window.holdWrites(n) makes the writes after the n-th
// wait until window.releaseWrites() is called.
export const picker = `
  (() => {
    let hold = Infinity, release = null, gate = Promise.resolve();
    window.holdWrites = (n) => { hold = n; gate = new Promise((r) => (release = r)); };
    window.releaseWrites = () => release?.();
    window.showSaveFilePicker = async ({ suggestedName }) => ({
      getFile: async () => new File([], suggestedName),
      remove: async () => {},
      createWritable: async () => {
        const chunks = [];
        return {
          write: async (chunk) => {
            if (chunks.length >= hold) await gate;
            chunks.push(chunk.slice());
          },
          abort: async () => { chunks.length = 0; },
          close: async () => {
            const link = document.createElement("a");
            link.href = URL.createObjectURL(new Blob(chunks));
            link.download = "saved-" + suggestedName;
            document.body.append(link);
            link.click();
            link.remove();
          },
        };
      },
    });
  })();`;

// Holds a file's reading in the middle: window.holdReads(name, n) makes the
// reads of that file's next stream after its n-th wait until
// window.releaseReads(), with part of a block in the module's input.
export const reads = `
  (() => {
    let held = null, gate = Promise.resolve(), release = null;
    window.holdReads = (name, after) => { held = { name, after }; gate = new Promise((r) => (release = r)); };
    window.releaseReads = () => release?.();
    const stream = Blob.prototype.stream;
    Blob.prototype.stream = function () {
      const s = stream.call(this);
      if (held === null || this.name !== held.name) return s;
      const { after } = held;
      held = null;
      const getReader = s.getReader.bind(s);
      s.getReader = (...args) => {
        const reader = getReader(...args);
        const read = reader.read.bind(reader);
        let count = 0;
        reader.read = async () => {
          if (++count > after) await gate;
          return read();
        };
        return reader;
      };
      return s;
    };
  })();`;
