// What the page's new tests share beside the browser driver: a folder of
// files that goes with the run, the command's own text to compare with, and
// the stand-in for the browser's "Save as" picker.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const MiB = 1024 * 1024;

export function folder(prefix) {
  const dir = mkdtempSync(join(tmpdir(), `octovuelco-${prefix}-`));
  return {
    dir,
    file(name, bytes) {
      const path = join(dir, name);
      writeFileSync(path, bytes);
      return path;
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// Compares the text saved at path with cmp to what the command writes for source.
export function sameAsCommand(source, path, what) {
  const expected = `${path}.want`;
  const native = spawnSync("sh", ["-c", '"$0" "$1" > "$2"', process.env.OCTOVUELCO_COMMAND, source, expected]);
  assert.equal(native.status, 0, `the command dumped ${source}`);
  const cmp = spawnSync("cmp", [expected, path], { encoding: "utf8" });
  assert.equal(cmp.status, 0, `${what}: ${cmp.stdout}${cmp.stderr}`);
}

// A stand-in for the browser's own picker, which a headless browser cannot
// show: it collects what the page writes and hands it back as a download
// named saved-NAME. window.holdWrites(n) makes the writes after the n-th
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
