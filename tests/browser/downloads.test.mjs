// Every download the page says it made reaches the disk: a batch of twelve
// files chosen at once, three times in a row, offered at least 250 ms apart
// (WebKit drops one offered a few milliseconds after another; Chromium, a
// frame's downloads past ten in a second), each compared with cmp to the
// command's text. In each engine.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { after, before, describe, test } from "node:test";

import { engines, launch } from "./browser.mjs";
import { closeAndCheck, folder, savedAsCommand } from "./files.mjs";

const batch = 12;
const spacing = 250;
const rounds = 3;

let files;
let sources;

before(() => {
  files = folder("downloads");
  sources = Array.from({ length: batch }, (_, i) => files.file(`batch-${i}.bin`, randomBytes(1000 + i)));
});

after(() => files?.remove());

// When each download link was clicked, by the page's clock.
const clicks = `{
  window.offers = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download) window.offers.push(performance.now());
    return click.call(this);
  };
}`;

for (const engine of engines()) {
  describe(`downloads, in ${engine}`, () => {
    let browser;
    before(async () => {
      browser = await launch(engine);
    });
    after(() => browser?.close());

    test(`a batch of ${batch} reaches the disk whole, ${rounds} times in a row`, async () => {
      const expected = Object.fromEntries(sources.map((source, i) => [`batch-${i}.hex`, source]));
      for (let round = 0; round < rounds; round++) {
        const session = await browser.open({ init: clicks });
        await session.choose(sources);
        const rows = await session.ended(batch);
        for (const [name, { state, message }] of Object.entries(rows)) assert.equal(state, "done", `${name}: ${message}`);
        await savedAsCommand(session, expected);
        const offers = await session.evaluate(() => window.offers);
        const gaps = offers.slice(1).map((at, i) => at - offers[i]);
        // The page's clock may be rounded to the millisecond.
        assert.ok(gaps.every((gap) => gap >= spacing - 1), `round ${round}: offers ${spacing} ms apart at least: ${gaps.map(Math.round)}`);
        await closeAndCheck(session);
      }
    });
  });
}
