// Every download the page says it made reaches the disk: a batch of twelve
// files chosen at once, offered at least 250 ms apart (WebKit drops one
// offered a few milliseconds after another; Chromium, a frame's downloads
// past ten in a second), each compared with cmp to the command's text.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { ended, launch, offered, openPage } from "./browser.mjs";
import { folder, sameAsCommand } from "./files.mjs";

const batch = 12;
const spacing = 250;
const rounds = 3;

let browser;
let files;
let sources;

before(async () => {
  files = folder("downloads");
  sources = Array.from({ length: batch }, (_, i) => files.file(`batch-${i}.bin`, randomBytes(1000 + i)));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  files?.remove();
});

// When each download link was clicked, by the page's clock.
const clicks = `{
  window.offers = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download) window.offers.push(performance.now());
    return click.call(this);
  };
}`;

test(`a batch of ${batch} reaches the disk whole, ${rounds} times in a row`, async () => {
  for (let round = 0; round < rounds; round++) {
    const { context, page, downloads, errors } = await openPage(browser, { init: clicks });
    await page.setInputFiles("#files", sources);
    const rows = await ended(page, batch);
    for (const [name, row] of Object.entries(rows)) assert.equal(row.state, "done", `${name}: ${row.message}`);
    await offered(downloads, batch);
    assert.equal(downloads.length, batch, `round ${round}: ${downloads.length} of ${batch} arrived`);
    for (let i = 0; i < batch; i++) {
      const download = downloads.find((d) => d.suggestedFilename() === `batch-${i}.hex`);
      assert.ok(download, `round ${round}: batch-${i}.hex arrived`);
      const saved = join(files.dir, `got-${round}-${i}.hex`);
      await download.saveAs(saved);
      sameAsCommand(sources[i], saved, `round ${round}, batch-${i}.hex`);
    }
    const offers = await page.evaluate(() => window.offers);
    const gaps = offers.slice(1).map((at, i) => at - offers[i]);
    // The page's clock may be rounded to the millisecond.
    assert.ok(gaps.every((gap) => gap >= spacing - 1), `offers ${spacing} ms apart at least: ${gaps.map(Math.round)}`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});
