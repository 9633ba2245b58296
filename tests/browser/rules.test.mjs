// The drop target's rules in the page: a table of names and contents run
// through the module built natively (rules_native.cpp) and through the
// page's own module, which must answer alike; then chosen in the page as one
// drop, where each row must show the name the module gives (the name the
// browser saves) and refuse what the drop target refuses, in its words.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { after, before, describe, test } from "node:test";

import { engines, launch } from "./browser.mjs";
import { closeAndCheck, folder, savedAsCommand } from "./files.mjs";

// A record whose count and checksum hold, as objcopy writes them.
const checksum = (bytes) => bytes.reduce((sum, b) => sum + b, 0) & 0xff;
const hex = (bytes) => Buffer.from(bytes).toString("hex").toUpperCase();
function intelHex(data) {
  const record = [data.length, 0x01, 0x00, 0x00, ...data];
  return Buffer.from(`:${hex([...record, (0x100 - checksum(record)) & 0xff])}\r\n:00000001FF\r\n`);
}
function srecord(data) {
  const record = [data.length + 3, 0x00, 0x00, ...data];
  return Buffer.from(`S1${hex([...record, 0xff - checksum(record)])}\nS9030000FC\n`);
}
const elf = Buffer.concat([Buffer.from("\x7fELF\x01\x01\x01"), randomBytes(200)]);
const dump = Buffer.from("@00000000 41 42 43 ");
const plain = () => randomBytes(97);

// Each name with its content; all of them are one drop.
const table = [
  ["firmware.elf", elf],
  ["loader.ihex", intelHex([1, 2, 3, 4])],
  ["rom.srec", srecord([1, 2])],
  ["fw.ihex", intelHex([5, 6])],
  ["fw.elf", elf],
  ["fw.srec", srecord([7, 8, 9])],
  ["prog.hex", elf],
  ["boot.hex", srecord([1])],
  ["old.hex", dump],
  ["plain.hex", plain()],
  ["image.bin", dump],
  ["$odd name.elf", elf],
  [".hidden", plain()],
  [".bin", plain()],
  ["a:b.bin", plain()],
  ["q?.bin", plain()],
  ["\u202Etxt.bin", plain()],
  ["x.tar.gz", plain()],
  ["Data.BIN", plain()],
  ["data.bin", plain()],
  ["ünï cödé.bin", plain()],
  ["con.bin", plain()],
  ["e.bin.", plain()],
  ["notes", plain()],
];

let files;

before(() => {
  assert.ok(process.env.OCTOVUELCO_NATIVE_RULES, "OCTOVUELCO_NATIVE_RULES names the native rules");
  files = folder("rules");
});

after(() => files?.remove());

const units = (text) => [...Array(text.length).keys()].map((i) => text.charCodeAt(i).toString(16)).join(",");
const text = (list) => (list === "" ? "" : String.fromCharCode(...list.split(",").map((n) => parseInt(n, 16))));
const refusals = ["none", "device", "trimmed", "isHex", "tooLong"];
const contents = ["other", "elf", "intelHex", "srecord", "dump"];
const said = ["none", "given", "taken", "tooLong"];
const verdicts = ["write", "repeated", "contested"];

// The native module's answers for the table, in the page's terms.
function native() {
  const input = table.map(([name, bytes]) => `${units(name)}\t${[...bytes.subarray(0, 4096)].map((b) => b.toString(16)).join(",")}\n`).join("");
  const run = spawnSync(process.env.OCTOVUELCO_NATIVE_RULES, { input, encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout
    .trimEnd()
    .split("\n")
    .map((line) => {
      const [refusal, target, content, advice, rename, objcopy, verdict, first] = line.split("\t");
      return {
        refusal: refusals[refusal],
        target: text(target),
        content: contents[content],
        advice: { said: said[advice], rename: text(rename), line: text(objcopy) },
        verdict: verdict === "-1" ? null : verdicts[verdict],
        first: Number(first),
      };
    });
}

// The same questions, asked of the page's module through the page's code.
function inPage(session) {
  const cases = table.map(([name, bytes]) => [name, [...bytes.subarray(0, 4096)]]);
  return session.evaluate((cases) => {
    const { rules } = module_;
    const answers = cases.map(([name, head]) => {
      const { refusal, hex } = rules.target(name);
      const content = rules.recognise(Uint8Array.from(head));
      return { refusal, target: hex, content, advice: rules.advice(name, content), verdict: null, first: -1 };
    });
    const planned = answers.flatMap((a, i) => (a.refusal === "none" ? [i] : []));
    rules.plan(planned.map((i) => answers[i].target)).forEach(({ verdict, first }, j) => {
      answers[planned[j]].verdict = verdict;
      answers[planned[j]].first = planned[first];
    });
    return answers;
  }, cases);
}

for (const engine of engines()) {
  describe(`the drop target's rules, in ${engine}`, () => {
    let browser;
    before(async () => {
      browser = await launch(engine);
    });
    after(() => browser?.close());

    test("the page's module answers as the native one, and the page does as they say", async () => {
      const expected = native();
      const session = await browser.open();
      assert.deepEqual(await inPage(session), expected);

      const paths = table.map(([name, bytes]) => files.file(name, bytes));
      await session.choose(paths);
      await session.ended(table.length);
      const rows = await session.evaluate(() =>
        [...document.querySelectorAll("#results li")].map((li) => ({
          name: li.querySelector(".name").textContent,
          state: li.dataset.state,
          message: li.querySelector(".message").textContent,
        })),
      );
      const written = {};
      table.forEach(([name], i) => {
        const want = expected[i];
        const row = rows[i];
        const what = `${name}: ${row.message}`;
        if (want.refusal === "none") assert.equal(row.name, `${name} → ${want.target}`, what);
        else assert.equal(row.name, name, what);
        const says = (part) => assert.ok(row.message.includes(part), `${what} (should say ${part})`);
        if (want.refusal === "none" && want.verdict === "write" && want.content === "other") {
          assert.equal(row.state, "done", what);
          written[want.target] = paths[i];
          return;
        }
        assert.equal(row.state, "failed", what);
        says(name);
        if (want.verdict === "contested") {
          says(`${want.target} sería el .hex de varios archivos`);
          for (const [other] of table.filter((_, j) => expected[j].first === want.first)) says(other);
        } else if (want.content === "dump") {
          says("ya es un volcado de octovuelco");
        } else if (want.advice.said === "given") {
          says(want.advice.line);
          if (want.advice.rename) says(`Cámbiele el nombre a ${want.advice.rename}`);
        } else if (want.refusal === "isHex") {
          says("ya es un .hex");
        } else {
          says({ device: "reserva para un dispositivo", trimmed: "termina en punto" }[want.refusal]);
        }
      });
      // What the page said it offered is what the browser saved, by that
      // name, and nothing else.
      await savedAsCommand(session, written);
      assert.deepEqual(await session.downloads(Object.keys(written).length + 1, 1000).then((f) => f.length), Object.keys(written).length);
      await closeAndCheck(session);
    });
  });
}
