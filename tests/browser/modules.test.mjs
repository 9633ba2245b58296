// The page's two modules hold to the kernels' rules: exactly the bytes of
// printf's "%02X " at every length and alignment, nothing past them, and the
// same in place; the header is the command's own.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

const [scalarPath, simdPath] = (process.env.OCTOVUELCO_MODULES ?? "").split(",");
const command = process.env.OCTOVUELCO_COMMAND;

function load(path) {
  const e = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(path))).exports;
  const memory = () => new Uint8Array(e.memory.buffer);
  let kernel = "";
  for (let m = memory(), i = e.kernel(); m[i] !== 0; i++) kernel += String.fromCharCode(m[i]);
  return { e, memory, kernel };
}

const printfTokens = (bytes) =>
  [...bytes].map((b) => b.toString(16).toUpperCase().padStart(2, "0") + " ").join("");

// Every byte value, in an order that is not their own.
const pattern = Uint8Array.from({ length: 603 }, (_, i) => (i * 167 + 13) & 0xff);
const guard = 0x5a;

for (const [path, kernel] of [
  [scalarPath, "scalar"],
  [simdPath, "simd128"],
]) {
  test(`the ${kernel} module`, async (t) => {
    const { e, memory, kernel: name } = load(path);
    assert.equal(name, kernel, "the module says which kernel it runs");

    await t.test("writes the command's header", () => {
      assert.ok(command, "OCTOVUELCO_COMMAND names the native command");
      const dir = mkdtempSync(join(tmpdir(), "octovuelco-modules-"));
      let native;
      try {
        writeFileSync(join(dir, "empty.bin"), "");
        native = spawnSync(command, [join(dir, "empty.bin")]);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
      assert.equal(native.status, 0);
      const text = e.text();
      const end = e.header(text);
      assert.deepEqual(Buffer.from(memory().slice(text, end)), native.stdout);
    });

    await t.test("matches printf at every length and offset, nothing past the text", () => {
      const out = e.text();
      for (let offset = 0; offset < 4; offset++) {
        for (let n = 0; n <= 600; n++) {
          const bytes = pattern.subarray(offset, offset + n);
          const m = memory();
          const input = e.input() + offset;
          m.set(bytes, input);
          m.fill(guard, out, out + 3 * n + 64);
          const end = e.tokens(input, n, out);
          assert.equal(end, out + 3 * n, `the end it returns, offset ${offset}, length ${n}`);
          const got = Buffer.from(m.slice(out, end)).toString("latin1");
          assert.equal(got, printfTokens(bytes), `offset ${offset}, length ${n}`);
          assert.ok(
            m.subarray(end, end + 64).every((b) => b === guard),
            `wrote past its text, offset ${offset}, length ${n}`,
          );
        }
      }
    });

    await t.test("works in place, the input in the last third of its text", () => {
      const out = e.text();
      for (let n = 0; n <= 600; n++) {
        const bytes = pattern.subarray(0, n);
        const m = memory();
        m.set(bytes, out + 2 * n);
        const end = e.tokens(out + 2 * n, n, out);
        assert.equal(Buffer.from(m.slice(out, end)).toString("latin1"), printfTokens(bytes), `length ${n}`);
      }
    });
  });
}
